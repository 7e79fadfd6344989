#pragma once

// The producer's version texts.
constexpr const char kProducerVersion[] = "2.1.0";
constexpr const char kProducerTag[] = "2.1.0";
