#pragma once
// Files and folders that the test cannot read or search although it runs as root. Header
// only, for the tests of any folder.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

// While it lives, the calling thread meets file modes as a user who is not root does: the
// capabilities that let root read, write and search past a mode are off in this thread's
// effective set (they stay permitted and come back when the object goes). A file of the
// test's own with mode 000 then cannot be read, nor a folder of mode 0600 searched, as for
// its owner when that is anyone but root. Other threads keep their capabilities.
class ModesObeyed {
public:
    ModesObeyed() {
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            reduced[capability / 32].effective &= ~(1u << (capability % 32));
        restore_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~ModesObeyed() {
        if (restore_) ::syscall(SYS_capset, &header_, saved_);
    }
    ModesObeyed(const ModesObeyed&) = delete;
    ModesObeyed& operator=(const ModesObeyed&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2] = {};
    bool restore_ = false;
};

}  // namespace testsupport
