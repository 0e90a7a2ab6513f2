// The audit trail's captured messages as the tests of the programs compare
// them: the text after the tag, without the host's fields (account, uid,
// session), which the machine layer's own tests check.
#pragma once

#include <string>
#include <vector>

#include "platform/dos/audit.h"

inline std::vector<std::string> audit_events() {
    std::vector<std::string> out;
    for (int i = 0; const char* m = audit_captured(i); ++i) {
        std::string text = m;
        text = text.substr(text.find("]: ") + 3);
        out.push_back(text.substr(0, text.find(" account=")));
    }
    return out;
}
