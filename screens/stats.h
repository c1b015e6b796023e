#pragma once
// The statistics screen: wins and losses per persona and in total, with win percentages.
#include <string>

#include "platform/scene.h"

namespace valcor {

class Stats : public Controller {
public:
    explicit Stats(Scene& scene);

    Node* Menu = nullptr;
    Node* StatsPanel = nullptr;
    Node* you_wins = nullptr;
    Node* you_losses = nullptr;
    Node* you_percentage = nullptr;
    float aspect = 0;

    void start() override;
    void update() override;
    void fields(FieldWriter& out) const override;

    void size_objects();
    void show_stats();
    std::string format_percent(const std::string& wins, const std::string& losses) const;

private:
    Node* text_of(const std::string& name) const;
};

void build_stats_scene(Scene& scene);

}  // namespace valcor
