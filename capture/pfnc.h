#pragma once

#include <cstdint>

// PFNC pixel-format codes the capture pipelines know.
namespace Pfnc {

constexpr uint32_t Mono10 = 0x01100003;
constexpr uint32_t Mono12 = 0x01100005;
constexpr uint32_t BayerGR10 = 0x0110000C;
constexpr uint32_t BayerGR12 = 0x01100010;
constexpr uint32_t YCbCr420_8_YY_CbCr_Semiplanar = 0x020C0112;
constexpr uint32_t YUV422_8_UYVY = 0x0210001F;
constexpr uint32_t YUV422_8 = 0x02100032;

} // namespace Pfnc
