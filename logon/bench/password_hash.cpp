// Figures of the password hashes: what one hash (tavo-users) and one check
// (every logon attempt, also for an unknown name) cost on this machine.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "logon/users.h"

namespace {

// Times one password_hash and three kinds of password_check, and prints a median in milliseconds
// for each. main first fills user.hash, which the right and the wrong password are then checked
// against. All calls share one scratch, so they run one after another.
HashScratch scratch;

double now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

template <typename F>
double median_ms(int times, F f) {
    std::vector<double> runs;
    for (int i = 0; i < times; ++i) {
        double start = now_ms();
        f();
        runs.push_back(now_ms() - start);
    }
    std::sort(runs.begin(), runs.end());
    // With 9 runs this is index 4, the fifth fastest, so one stalled run cannot dominate the
    // figure; `times` must be at least 1.
    return runs[runs.size() / 2];
}

}  // namespace

int main() {
    UserRecord user{};
    if (password_hash("a password", user.hash, sizeof user.hash, &scratch) != USER_OK) return 1;
    double hash = median_ms(9, [&] {
        char out[USER_HASH_MAX + 1];
        password_hash("a password", out, sizeof out, &scratch);
    });
    double good = median_ms(9, [&] { password_check("a password", &user, &scratch); });
    double wrong = median_ms(9, [&] { password_check("wrong", &user, &scratch); });
    // A null user takes the path of an unknown name.
    double unknown = median_ms(9, [&] { password_check("a password", nullptr, &scratch); });
    std::printf("yescrypt hash (tavo-users)          %8.1f ms\n", hash);
    std::printf("check, right password               %8.1f ms\n", good);
    std::printf("check, wrong password               %8.1f ms\n", wrong);
    std::printf("check, unknown user (dummy hash)    %8.1f ms\n", unknown);
    return 0;
}
