#include "gentl/framework/producer_identity.h"

#include "platform/never_destroyed.h"

namespace {

ProducerIdentity &Installed()
{
    static platform::NeverDestroyed<ProducerIdentity> identity;
    return identity.get();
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
