#pragma once
// Starts kvmouse-emu as a child process (a socket on its standard input, pipes on its standard output
// and error), talks to it line by line, and stops it by its process id.
//
// A start that fails (the program cannot be run, it ends before it serves, or it does not say that it
// serves in time) returns false and leaves no process behind: failure() says why, with what the
// emulator wrote to its standard error, and a qWarning says the same, so that a case which sees only
// the false (through a helper that starts the mouse) still names the reason. That case fails; the
// test program goes on. Commands to an emulator that does not run answer "error: ..." (a command to an
// ended emulator fails on the socket instead of ending the test program with SIGPIPE).

#include "support/TestSupport.h"

#include <QtGlobal>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kvtest {

inline std::string emuPath() {
    return (programDir() + QStringLiteral("/kvmouse-emu")).toStdString();
}

class EmuProcess {
public:
    // How long a start waits for the "ready" line (the emulator serves within milliseconds; a sanitizer
    // build on a loaded machine takes longer).
    static constexpr std::chrono::seconds kReadyTimeout{30};

    EmuProcess() = default;
    ~EmuProcess() { stop(); }
    EmuProcess(const EmuProcess&) = delete;
    EmuProcess& operator=(const EmuProcess&) = delete;

    // Starts the emulator with `args`; `beforeExec` runs in the child (e.g. to change the user).
    // Waits for the "ready" line when `waitReady`. False when it does not run (see failure()).
    bool start(const std::vector<std::string>& args, bool waitReady = true, void (*beforeExec)() = nullptr) {
        stop();
        m_failure.clear();
        m_stderr.clear();
        m_buffer.clear();
        m_socket.clear();
        m_exit.clear();
        m_exitCode = -1;
        m_outEnded = false;
        int in[2] = {-1, -1};
        int out[2] = {-1, -1};
        int err[2] = {-1, -1};
        int execError[2] = {-1, -1}; // the child's errno when execv fails; a successful exec closes it
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
            ::pipe2(err, O_CLOEXEC) != 0 || ::pipe2(execError, O_CLOEXEC) != 0) {
            const int why = errno;
            for (const int fd : {in[0], in[1], out[0], out[1], err[0], err[1], execError[0], execError[1]})
                if (fd >= 0)
                    ::close(fd);
            return failed("no pipes for kvmouse-emu: " + std::string(std::strerror(why)));
        }
        const std::string exe = emuPath();
        std::vector<std::string> argv{exe};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv;
        for (auto& a : argv)
            cargv.push_back(a.data());
        cargv.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            if (beforeExec)
                beforeExec();
            ::execv(exe.c_str(), cargv.data());
            const int why = errno;
            [[maybe_unused]] const ssize_t told = ::write(execError[1], &why, sizeof why);
            ::_exit(127);
        }
        const int forkError = errno;
        for (const int fd : {in[0], out[1], err[1], execError[1]})
            ::close(fd);
        m_in = in[1];
        m_out = out[0];
        m_err = err[0];
        ::fcntl(m_out, F_SETFL, O_NONBLOCK);
        ::fcntl(m_err, F_SETFL, O_NONBLOCK);
        if (m_pid < 0) {
            ::close(execError[0]);
            return failed("kvmouse-emu could not be started: " + std::string(std::strerror(forkError)));
        }
        int execErrno = 0;
        ssize_t got = 0;
        do
            got = ::read(execError[0], &execErrno, sizeof execErrno);
        while (got < 0 && errno == EINTR);
        ::close(execError[0]);
        if (got == static_cast<ssize_t>(sizeof execErrno)) {
            waitExit(kReadyTimeout); // the child ends at once
            return failed("cannot run " + exe + ": " + std::strerror(execErrno));
        }
        if (!waitReady)
            return true;
        const std::string line = readLine(kReadyTimeout);
        if (line.rfind("ready ", 0) == 0) {
            m_socket = line.substr(6);
            return true;
        }
        if (m_outEnded)
            return failed("kvmouse-emu ended before it served");
        if (!line.empty())
            return failed("kvmouse-emu said \"" + line + "\" instead of \"ready <socket>\"");
        return failed("kvmouse-emu did not say \"ready\" within " + std::to_string(kReadyTimeout.count()) +
                      " s");
    }

    // Why the last start failed, with what the emulator wrote to its standard error; empty when it
    // succeeded.
    const std::string& failure() const { return m_failure; }

    const std::string& socketPath() const { return m_socket; }
    pid_t pid() const { return m_pid; }

    // The device handles open on the mouse now (a reader holds one for as long as it reads); -1 when
    // the emulator does not answer.
    int openHandles() {
        const std::string answer = command("status");
        const auto at = answer.find("open handles ");
        return at == std::string::npos ? -1 : std::atoi(answer.c_str() + at + 13);
    }

    // The LED preview the mouse shows (p0..p4 of the last command 4, from the "led preview" line of
    // "status"): nullopt when it shows none; an empty vector when the emulator does not answer.
    std::optional<std::vector<std::uint8_t>> ledPreview() { return ledPreviewOf(command("status")); }
    // The same, read from the answer to "status" of any emulated mouse.
    static std::optional<std::vector<std::uint8_t>> ledPreviewOf(const std::string& answer) {
        const auto at = answer.find("\nled preview ");
        if (at == std::string::npos)
            return std::vector<std::uint8_t>{};
        std::istringstream words(answer.substr(at + 13, answer.find('\n', at + 1) - at - 13));
        std::string word;
        std::vector<std::uint8_t> bytes;
        while (words >> word) {
            if (word == "none")
                return std::nullopt;
            bytes.push_back(static_cast<std::uint8_t>(std::strtoul(word.c_str(), nullptr, 16)));
        }
        return bytes;
    }

    // Sends one command and returns its answer (all lines, the last being "ok" or "error: ...").
    std::string command(const std::string& line) {
        if (m_in < 0)
            return "error: kvmouse-emu is not running\n";
        const std::string text = line + "\n";
        if (::send(m_in, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size()))
            return "error: kvmouse-emu does not take commands: " + std::string(std::strerror(errno)) + "\n";
        std::string answer;
        for (;;) {
            const std::string l = readLine(std::chrono::seconds(10));
            if (l.empty() && !m_lastOk)
                return answer + "(no answer)";
            answer += l + "\n";
            if (l == "ok" || l.rfind("error:", 0) == 0)
                return answer;
        }
    }

    // `length` bytes of the emulated mouse's memory from `address` (its "dump" answer, parsed); empty
    // when the emulator does not answer.
    std::vector<std::uint8_t> memory(std::size_t address, std::size_t length) {
        std::vector<std::uint8_t> out;
        std::istringstream lines(command("dump " + std::to_string(address) + " " + std::to_string(length)));
        std::string line;
        while (std::getline(lines, line)) { // "0090: 01 02 ..." lines, then "ok"
            const auto colon = line.find(':');
            if (line == "ok" || colon == std::string::npos)
                continue;
            std::istringstream hex(line.substr(colon + 1));
            unsigned value;
            while (hex >> std::hex >> value)
                out.push_back(static_cast<std::uint8_t>(value));
        }
        return out;
    }

    // Waits for the process to end; its exit code, or -1 on timeout / signal. After the end (also one
    // that a failed start waited for) it gives that exit code again.
    int waitExit(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (m_pid > 0) {
            int status = 0;
            const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid) {
                m_pid = -1;
                m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                m_exit = WIFEXITED(status)     ? "exit code " + std::to_string(WEXITSTATUS(status))
                         : WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                               : "";
                collectStderr();
                return m_exitCode;
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return -1;
            ::usleep(2000);
        }
        return m_exitCode;
    }

    void stop() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            if (waitExit(std::chrono::seconds(5)) == -1 && m_pid > 0) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, nullptr, 0);
                m_pid = -1;
                m_exit = "killed";
            }
        }
        collectStderr();
        for (int* fd : {&m_in, &m_out, &m_err}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }

    std::string stderrText() {
        collectStderr();
        return m_stderr;
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    int m_err = -1;
    std::string m_buffer;
    std::string m_stderr;
    std::string m_socket;
    std::string m_failure;
    std::string m_exit; // how the process ended ("exit code 2", "signal 6", "killed"); empty while it runs
    int m_exitCode = -1;
    bool m_lastOk = false;
    bool m_outEnded = false; // its standard output was closed

    // A start that failed: the process ended (waited for when it is ending by itself, else stopped),
    // the reason kept and told. Always false.
    bool failed(std::string why) {
        if (m_pid > 0 && m_outEnded)
            waitExit(kReadyTimeout);
        const std::string ended = m_pid > 0 ? std::string() : m_exit; // how it ended by itself
        stop();
        if (!ended.empty())
            why += " (" + ended + ")";
        if (!m_stderr.empty())
            why += "; it said: " + m_stderr;
        while (!why.empty() && why.back() == '\n')
            why.pop_back();
        m_failure = why;
        qWarning("%s", m_failure.c_str());
        return false;
    }

    void collectStderr() {
        if (m_err < 0)
            return;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(m_err, buf, sizeof buf)) > 0)
            m_stderr.append(buf, static_cast<std::size_t>(n));
    }

    std::string readLine(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto nl = m_buffer.find('\n');
            if (nl != std::string::npos) {
                std::string line = m_buffer.substr(0, nl);
                m_buffer.erase(0, nl + 1);
                m_lastOk = true;
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            pollfd p{m_out, POLLIN, 0};
            if (m_out < 0 || left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) {
                m_lastOk = false;
                return {};
            }
            char buf[4096];
            const ssize_t n = ::read(m_out, buf, sizeof buf);
            if (n <= 0) {
                m_outEnded = m_outEnded || n == 0;
                m_lastOk = false;
                return {};
            }
            m_buffer.append(buf, static_cast<std::size_t>(n));
        }
    }
};

} // namespace kvtest
