// What the tests of the console host's input path type: bytes as the
// user's terminal sends them, decoded as the console decodes them and
// handled by the host on the way to the child.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "loader/host/host.h"
#include "loader/host/host_internal.h"
#include "platform/input/input.h"

// A pipe in the pseudo-terminal's place: what the host sends the child
// lands in it.
struct ChildPipe {
    int fds[2] = {-1, -1};
    bool open(HostState* host) {
        if (pipe(fds) != 0) return false;
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        host->master = fds[1];
        return true;
    }
    void close_pipe(HostState* host) {
        host->master = -1;
        for (int& fd : fds) {
            if (fd >= 0) close(fd);
            fd = -1;
        }
    }
};

// The model alone, with the pipe in the pseudo-terminal's place.
class HostModelTest : public ::testing::Test {
  protected:
    HostState host;
    ChildPipe child;

    void SetUp() override {
        ASSERT_EQ(host_model_open(&host), 0);
        ASSERT_TRUE(child.open(&host));
    }
    void TearDown() override {
        child.close_pipe(&host);
        host_model_close(&host);
    }
};

// Returns what the child received.
inline std::string type_to_child(HostState* host, const ChildPipe& child,
                                 const std::string& bytes) {
    InputDecoder d;
    input_decoder_init(&d);
    InputEvent events[64];
    int n = input_decode(&d, reinterpret_cast<const uint8_t*>(bytes.data()),
                         static_cast<int>(bytes.size()), 0, events, 64);
    n += input_decode_idle(&d, ESC_TIMEOUT_MS, events + n, 64 - n);
    host_internal::forward_events(host, events, n);
    std::string got;
    char buf[256];
    ssize_t r;
    while ((r = read(child.fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(r));
    return got;
}
