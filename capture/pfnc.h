#pragma once

#include <cstdint>

// PFNC pixel-format codes of the capture pipelines, the grabber and the
// camera.
namespace Pfnc {

constexpr uint32_t Mono8 = 0x01080001;
constexpr uint32_t BayerGR8 = 0x01080008;
constexpr uint32_t BayerRG8 = 0x01080009;
constexpr uint32_t Mono10 = 0x01100003;
constexpr uint32_t BayerGR10 = 0x0110000C;
constexpr uint32_t Mono10p = 0x010A0046;
constexpr uint32_t BayerGR10p = 0x010A0056;
constexpr uint32_t Mono12 = 0x01100005;
constexpr uint32_t BayerGR12 = 0x01100010;
constexpr uint32_t Mono12p = 0x010C0047;
constexpr uint32_t BayerGR12p = 0x010C0057;
constexpr uint32_t Mono16 = 0x01100007;
constexpr uint32_t BayerGR16 = 0x0110002E;
constexpr uint32_t YCbCr420_8_YY_CbCr_Semiplanar = 0x020C0112;
constexpr uint32_t YUV422_8_UYVY = 0x0210001F;
constexpr uint32_t YUV422_8 = 0x02100032;
constexpr uint32_t RGB8 = 0x02180014;

} // namespace Pfnc
