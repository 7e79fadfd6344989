// The composition root of the product, VeltraXeloGenTL.cti.

#include "composition/product_composition.h"
#include "gentl/library_composition.h"

void gentl::ComposeLibrary()
{
    composition::ComposeProduct();
}
