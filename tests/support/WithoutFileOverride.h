#pragma once

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

// While alive, the calling thread reads and writes files as their modes say, root included: it
// drops CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH from its effective set, and takes them back at
// the end (they stay permitted). Without it, a file of mode 000 is no unreadable file for root,
// which is how CI runs the tests.
class WithoutFileOverride {
public:
    WithoutFileOverride()
    {
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~(CAP_TO_MASK(CAP_DAC_OVERRIDE) | CAP_TO_MASK(CAP_DAC_READ_SEARCH));
        m_lowered = ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~WithoutFileOverride()
    {
        if (m_lowered)
            (void)::syscall(SYS_capset, &m_header, m_saved);
    }
    WithoutFileOverride(const WithoutFileOverride&) = delete;
    WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;

    // Whether a file of mode 000 is now refused to this thread.
    bool modesHold() const { return m_lowered || ::geteuid() != 0; }

private:
    __user_cap_header_struct m_header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
    bool m_lowered = false;
};

// For a child between fork and exec (only calls that are safe there): root takes back at exec
// every capability its bounding and inheritable sets hold, so the two leave every set for good,
// and the program it runs reads files as their modes say. False when root keeps them.
inline bool dropFileOverrideForGood()
{
    if (::geteuid() != 0)
        return true;
    constexpr __u32 both = CAP_TO_MASK(CAP_DAC_OVERRIDE) | CAP_TO_MASK(CAP_DAC_READ_SEARCH);
    if (::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
        ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0)
        return false;
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    data[0].effective &= ~both;
    data[0].permitted &= ~both;
    data[0].inheritable &= ~both;
    return ::syscall(SYS_capset, &header, data) == 0;
}
