// Output as real commands write it, for the benchmarks: a long listing, a
// coloured one, a search with its matches coloured (of this machine's
// folders) and kernel log lines.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

enum RealKind {
    REAL_LISTING,
    REAL_COLOURED_LISTING,
    REAL_COLOURED_SEARCH,
    REAL_KERNEL_LOG,
    REAL_KINDS
};
inline const char* const REAL_KIND_NAMES[] = {"ls -l", "ls -l --color", "grep --color",
                                              "kernel log"};

// The lines of one kind, each ended as on a terminal.
inline std::vector<std::string> real_lines(RealKind kind) {
    std::vector<std::string> lines;
    const char* const COMMANDS[] = {
        "ls -l /usr/bin /usr/lib 2>/dev/null",
        "ls -l --color=always /usr/bin /etc /usr/lib 2>/dev/null",
        "grep -rn --color=always -m 3 e /usr/include 2>/dev/null | head -3000",
    };
    if (kind != REAL_KERNEL_LOG) {
        FILE* p = popen(COMMANDS[kind], "r");
        char line[4096];
        while (p && fgets(line, sizeof line, p)) {
            std::string l(line);
            while (!l.empty() && l.back() == '\n') l.pop_back();
            lines.push_back(l + "\r\n");
        }
        if (p) pclose(p);
        if (!lines.empty()) return lines;
    }
    static const char* const LOG[] = {
        "usb 1-1: new high-speed USB device number %d using xhci_hcd",
        "EXT4-fs (sda%d): mounted filesystem with ordered data mode. Quota mode: none.",
        "pci 0000:00:%02x.0: [8086:a0ef] type 00 class 0x050000 conventional PCI endpoint",
        "audit: type=1400 audit(1700000000.%03d:2): apparmor=\"STATUS\" operation=\"profile_load\"",
        "e1000e 0000:00:%02x.6 eno1: NIC Link is Up 1000 Mbps Full Duplex, Flow Control: Rx/Tx",
    };
    for (int i = 0; i < 500; ++i) {
        char body[200], line[260];
        snprintf(body, sizeof body, LOG[i % 5], i % 97);
        snprintf(line, sizeof line, "[%5d.%06d] %s\r\n", i / 7, (i * 7919) % 1000000, body);
        lines.push_back(line);
    }
    return lines;
}

// `count` lines, the kinds in turn.
inline std::string real_output(long count) {
    std::vector<std::string> kinds[REAL_KINDS];
    for (int k = 0; k < REAL_KINDS; ++k) kinds[k] = real_lines(static_cast<RealKind>(k));
    std::string out;
    for (long n = 0; n < count; ++n) {
        const std::vector<std::string>& k = kinds[n % REAL_KINDS];
        out += k[static_cast<size_t>(n / REAL_KINDS) % k.size()];
    }
    return out;
}
