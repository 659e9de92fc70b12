#pragma once

#include <string>

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

// A process of its own that holds a file until it ends, as another running program writing it
// does (an exclusive open-file-description lock, as fw::holdFile takes).
class HeldByAnotherProcess {
public:
    explicit HeldByAnotherProcess(const std::string& path)
    {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            // only calls that are safe after a fork
            const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            struct flock whole = {};
            whole.l_type = F_WRLCK;
            whole.l_whence = SEEK_SET;
            const char held = fd >= 0 && ::fcntl(fd, F_OFD_SETLKW, &whole) == 0 ? 1 : 0;
            if (::write(ready[1], &held, 1) != 1)
                ::_exit(1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char held = 0;
        // the child answers, or its end closes the pipe
        m_holds = m_pid > 0 && ::read(ready[0], &held, 1) == 1 && held == 1;
        ::close(ready[0]);
    }
    ~HeldByAnotherProcess() { end(); }
    HeldByAnotherProcess(const HeldByAnotherProcess&) = delete;
    HeldByAnotherProcess& operator=(const HeldByAnotherProcess&) = delete;

    bool holds() const { return m_holds; }
    void end()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    bool m_holds = false;
};
