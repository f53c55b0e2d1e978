// SHA-1 and base64, as the WebSocket opening handshake needs them (the accept key is the
// base64 of the SHA-1 of the client's key and a fixed GUID). Not for anything secret.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

std::array<uint8_t, 20> Sha1(std::string_view data);
std::string Base64(const uint8_t* data, size_t size);
