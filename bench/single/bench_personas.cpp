// The strength of the twelve personas from self-play: each against each, on both seats, with and
// without the sevens rule. Prints each persona's share of the games it finished as a win, the table
// of pairings, and the ranking as a Markdown table.
//
//   bench_personas [games per pairing]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model_games.h"
#include "core/persona_roster.h"

int main(int argc, char** argv) {
    using namespace valcor;
    const int games = argc > 1 ? std::atoi(argv[1]) : 4000;
    const std::size_t n = persona_roster.size();
    // wins[a][b]: games a won against b, over both seats.
    std::vector<std::vector<long>> wins(n, std::vector<long>(n)), finished(n, std::vector<long>(n));
    long unfinished = 0, total = 0;
    const auto start = std::chrono::steady_clock::now();
    // These are ordered pairs, a on seat 0 and b on seat 1, so two different personas meet in 2 *
    // games games; twelve personas at the default 4000 make 144 * 4000 = 576,000 games,
    // self-pairings included.
    for (std::size_t a = 0; a < n; ++a)
        for (std::size_t b = 0; b < n; ++b) {
            const PersonaTraits ta = persona_traits(persona_roster[a].name), tb = persona_traits(persona_roster[b].name);
            for (int g = 0; g < games; ++g) {
                // Each ordered pairing starts its own block of seeds, the same in every run, and
                // no seed repeats up to 1,000,003 games per pairing: with n = 12, a = 1 and b = 2
                // start at 14 * 1,000,003 = 14,000,042.
                const std::uint64_t seed = (a * n + b) * 1'000'003ull + static_cast<std::uint64_t>(g);
                // Odd games use the sevens rule, even games do not; the last argument has the
                // computer strategy play seat 0 as well.
                const bench::Outcome outcome = bench::play_game(seed, ta, tb, g % 2 == 1, true);
                ++total;
                if (outcome == bench::Outcome::Unfinished) {
                    ++unfinished;
                    continue;
                }
                // Counted in both directions, so the two cells stay equal. When a == b the same
                // cell rises by two and its wins by one, so the diagonal reads 50%.
                ++finished[a][b];
                ++finished[b][a];
                ++(outcome == bench::Outcome::Seat0 ? wins[a][b] : wins[b][a]);
            }
        }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("self-play: %d games per seat order and pairing, %ld games, %ld unfinished (%.2f%%), %.0f games/s\n\n",
                games, total, unfinished, 100.0 * unfinished / total, total / seconds);
    std::printf("%-9s", "won vs");
    for (std::size_t b = 0; b < n; ++b) std::printf(" %8.8s", std::string(persona_roster[b].name).c_str());
    std::printf("\n");
    struct Row {
        std::string name;
        double share;
        long won, played;
    };
    std::vector<Row> rows;
    for (std::size_t a = 0; a < n; ++a) {
        std::printf("%-9s", std::string(persona_roster[a].name).c_str());
        long won = 0, played = 0;
        for (std::size_t b = 0; b < n; ++b) {
            std::printf(" %7.1f%%", finished[a][b] ? 100.0 * wins[a][b] / finished[a][b] : 0.0);
            // The mirror pairing is printed but kept out of the share, which it would pull towards
            // one half.
            if (a == b) continue;
            won += wins[a][b];
            played += finished[a][b];
        }
        std::printf("\n");
        rows.push_back({std::string(persona_roster[a].name), played ? double(won) / played : 0, won, played});
    }
    // Stable, so personas with equal shares keep their roster order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) { return x.share > y.share; });
    std::printf("\n| Rank | Persona | Won against the other eleven | Games |\n|---|---|---|---|\n");
    for (std::size_t i = 0; i < rows.size(); ++i)
        std::printf("| %zu | %s | %.1f%% | %ld |\n", i + 1, rows[i].name.c_str(), 100 * rows[i].share, rows[i].played);
    return 0;
}
