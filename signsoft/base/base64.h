#pragma once
#include <cstddef>
#include <string>

#include "platform/core/stream.h"

// Base64 of RFC 4648 (standard alphabet, "=" padding, no line breaks).
std::string EncodeBase64(const void* data, size_t size);
// Encodes what is left of source and writes the characters to dest.
void EncodeBase64(platform::Stream& source, platform::Stream& dest);
