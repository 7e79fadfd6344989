#pragma once

#include "gentl/framework/producer_identity.h"

// Installs the identity that the product's composition hands down, for tests
// of the modules that show it.
inline void InstallProductIdentity()
{
    SetProducerIdentity({"Veltra", "kwM3800-25xne", "2.1.0", "Veltra XELO GenTL Producer"});
}
