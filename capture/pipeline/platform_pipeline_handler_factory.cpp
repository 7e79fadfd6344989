/*
 * Builds the ordered list of board-handler creators; each creator makes a fresh handler only when
 * it is called, so no handler is constructed here.
 */
#include "capture/pipeline/platform_pipeline_handler_factory.h"

#include "capture/pipeline/imx8mm/imx8mm.h"
#include "capture/pipeline/imx8mp_isi/imx8mp_isi.h"
#include "capture/pipeline/imx8mp_vvcam/imx8mp_vvcam.h"
#include "capture/pipeline/imx8mq/imx8mq.h"
#include "capture/pipeline/nvidia_tegra/nvidia_tegra.h"

PlatformPipelineHandlerFactory::Impl PlatformPipelineHandlerFactory::CreateBoardHandlers()
{
    // The order of the add_handler calls is the order discovery tries the handlers in, so moving a
    // line changes which handler gets the first chance to claim a board.
    Impl factory;
    factory.add_handler<PlatformPipelineHandlerNvidiaTegra186>();
    factory.add_handler<PlatformPipelineHandlerNvidiaTegra194>();
    factory.add_handler<PlatformPipelineHandlerNvidiaTegra210>();
    factory.add_handler<PlatformPipelineHandlerImx8mm>();
    factory.add_handler<PlatformPipelineHandlerImx8mq>();
    factory.add_handler<PlatformPipelineHandlerImx8mpIsi>();
    factory.add_handler<PlatformPipelineHandlerImx8mpVvcam>();
    return factory;
}
