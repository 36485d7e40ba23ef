#pragma once
// Starts kvmouse-emu as a child process with pipes on its standard input and output, talks to it
// line by line, and stops it by its process id.

#include "support/TestSupport.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <string>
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
    EmuProcess() = default;
    ~EmuProcess() { stop(); }
    EmuProcess(const EmuProcess&) = delete;
    EmuProcess& operator=(const EmuProcess&) = delete;

    // Starts the emulator with `args`; `beforeExec` runs in the child (e.g. to change the user).
    // Waits for the "ready" line when `waitReady`.
    bool start(const std::vector<std::string>& args, bool waitReady = true, void (*beforeExec)() = nullptr) {
        int in[2];
        int out[2];
        int err[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            return false;
        const std::string exe = emuPath();
        std::vector<std::string> argv{exe};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv;
        for (auto& a : argv)
            cargv.push_back(a.data());
        cargv.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid < 0)
            return false;
        if (m_pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            if (beforeExec)
                beforeExec();
            ::execv(exe.c_str(), cargv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        m_in = in[1];
        m_out = out[0];
        m_err = err[0];
        ::fcntl(m_out, F_SETFL, O_NONBLOCK);
        ::fcntl(m_err, F_SETFL, O_NONBLOCK);
        if (!waitReady)
            return true;
        const std::string line = readLine(std::chrono::seconds(10));
        if (line.rfind("ready ", 0) != 0)
            return false;
        m_socket = line.substr(6);
        return true;
    }

    const std::string& socketPath() const { return m_socket; }
    pid_t pid() const { return m_pid; }

    // The device handles open on the mouse now (a reader holds one for as long as it reads); -1 when
    // the emulator does not answer.
    int openHandles() {
        const std::string answer = command("status");
        const auto at = answer.find("open handles ");
        return at == std::string::npos ? -1 : std::atoi(answer.c_str() + at + 13);
    }

    // Sends one command and returns its answer (all lines, the last being "ok" or "error: ...").
    std::string command(const std::string& line) {
        const std::string text = line + "\n";
        if (::write(m_in, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            return "write failed";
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

    // Waits for the process to end; its exit code, or -1 on timeout / signal.
    int waitExit(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (m_pid > 0) {
            int status = 0;
            const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid) {
                m_pid = -1;
                collectStderr();
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return -1;
            ::usleep(2000);
        }
        return -1;
    }

    void stop() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            if (waitExit(std::chrono::seconds(5)) == -1 && m_pid > 0) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, nullptr, 0);
                m_pid = -1;
            }
        }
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
    bool m_lastOk = false;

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
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) {
                m_lastOk = false;
                return {};
            }
            char buf[4096];
            const ssize_t n = ::read(m_out, buf, sizeof buf);
            if (n <= 0) {
                m_lastOk = false;
                return {};
            }
            m_buffer.append(buf, static_cast<std::size_t>(n));
        }
    }
};

} // namespace kvtest
