/*
 * Installs a choice reader that reports the root as opened, a software version equal to the
 * program stamp, and the given protocol, in place of the stored choice.
 */
#include "testsupport/sign/protocol_choice.h"

#include "signsoft/comm/communication.h"

namespace testsupport {

void UseProtocolVersion(int version) {
    SetProtocolChoiceReader([version] {
        StoredProtocolChoice stored;
        stored.rootOpened = true;
        stored.softwareVersion = stored.programStamp;
        stored.protocol = version;
        return stored;
    });
}

}  // namespace testsupport
