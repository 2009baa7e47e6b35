/*
 * Turns a ChannelRequest into its payload bytes and back. Encode writes kind and window, then the
 * fields that kind needs. Decode reads them in the same order and gives nothing for an unknown
 * kind, a stream error or leftover bytes.
 */
#include "platform/ui/channel_request.h"

#include "platform/core/stream.h"

namespace platform {

std::vector<uint8_t> ChannelRequest::Encode() const {
    MemoryStream out;
    out.WriteU8(kind);
    out.WriteU64(window);
    switch (kind) {
        case kCopyData:
            out.WriteU64(wParam);
            out.WriteU64(dwData);
            // The byte count goes before the bytes so that Decode knows how many to read.
            out.WriteU32(static_cast<uint32_t>(bytes.size()));
            out.WriteBytes(bytes);
            break;
        case kRegistered:
            out.WriteU16(static_cast<uint16_t>(messageName.size()));
            out.Write(messageName.data(), messageName.size());
            out.WriteU64(wParam);
            out.WriteU64(static_cast<uint64_t>(lParam));
            break;
        // Activate, close and any other kind carry only kind and window.
        default: break;
    }
    return out.Bytes();
}

std::optional<ChannelRequest> ChannelRequest::Decode(const std::vector<uint8_t>& payload) {
    MemoryStream in(payload);
    ChannelRequest request;
    try {
        request.kind = in.ReadU8();
        request.window = static_cast<HWND>(in.ReadU64());
        switch (request.kind) {
            case kCopyData: {
                request.wParam = static_cast<WPARAM>(in.ReadU64());
                request.dwData = static_cast<uintptr_t>(in.ReadU64());
                const uint32_t count = in.ReadU32();
                // The declared count is checked against the bytes left before any are read.
                in.RequireRemaining(count);
                request.bytes = in.ReadBytes(count);
                break;
            }
            case kRegistered: {
                const uint16_t length = in.ReadU16();
                in.RequireRemaining(length);
                const std::vector<uint8_t> name = in.ReadBytes(length);
                // The name bytes are taken as they are, with no check that they are UTF-8.
                request.messageName.assign(name.begin(), name.end());
                request.wParam = static_cast<WPARAM>(in.ReadU64());
                request.lParam = static_cast<LPARAM>(in.ReadU64());
                break;
            }
            case kActivate:
            case kClose: break;
            // Unknown kinds are rejected here, although Encode writes them as kind and window
            // only.
            default: return std::nullopt;
        }
    } catch (const EStreamError&) {
        return std::nullopt;
    }
    // Each byte must be used; for example, a close request followed by one extra byte yields
    // nothing.
    if (in.Remaining() != 0) return std::nullopt;
    return request;
}

}  // namespace platform
