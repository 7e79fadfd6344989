#include "gentl/framework/producer_identity.h"

namespace {

ProducerIdentity &Installed()
{
    static ProducerIdentity identity;
    return identity;
}

} // namespace

void SetProducerIdentity(ProducerIdentity identity)
{
    Installed() = std::move(identity);
}

const ProducerIdentity &InstalledProducerIdentity()
{
    return Installed();
}
