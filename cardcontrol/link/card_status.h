#pragma once
#include <cstdint>

namespace cardcontrol {

// Results of the card control's requests and methods (16-bit signed on the interface).
enum CardStatus : int16_t {
    kStatusData = 1,             // reply with data ('E'); success of the channel methods
    kStatusAck = 0,              // acknowledged ('C'), or broadcast with no reply awaited
    kStatusRejected = 2,         // serial: reply type 'R'
    kStatusOtherReply = 3,       // serial: another reply type; parameter block without "RT"
    kStatusFailed = -1,          // no complete, valid reply
    kStatusOverflowOrError = -2, // serial: reply accumulator overflow; TCP: reply type 'e'
    kStatusIncomplete = -3,      // serial: frame started but not complete in time
    kStatusNoFrame = -4,         // serial: bytes without a frame start
    kStatusBadSum = -5,          // serial: whole frame with a wrong check sum
    kStatusNoChannel = -6,       // no usable channel
    kStatusBusy = -7,            // another request of this module is in progress
    kStatusBadArgs = -8,         // start, length or buffer out of range
    kStatusBeyondImage = -9,     // start plus length beyond 4,096
};

}  // namespace cardcontrol
