#pragma once
// The content of a card table scene, shared by both tables: felt, areas, panels, cards, buttons.
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "table/card.h"
#include "platform/scene.h"
#include "platform/top_menu.h"

namespace valcor {

// Pictures of a table, read once and shared by every table scene built from them.
struct TableArt {
    std::array<PicturePtr, card_count> faces;
    PicturePtr back, outline;
    PicturePtr GoldRing, BlueRing, GrayInner, BlueInner;
    PicturePtr discard_bright, discard_dim;
    PicturePtr pile_slot, deck_slot, vignette, undo, menu;
    std::array<PicturePtr, 12> personas;
    std::map<int, PicturePtr> avatars;

    static std::shared_ptr<TableArt> load();
    // The user's picture by "avatar_index"; server pictures show the first built-in one for now.
    PicturePtr avatar(int index);
};

struct TableOptions {
    bool undo_button = true;
    std::vector<TopMenuEntry> menu_entries;
};

// The objects a table controller works on; every pointer is owned by the scene.
struct TableObjects {
    Node *Background = nullptr, *Vignette = nullptr, *Table = nullptr;
    Node *PlayerSide = nullptr, *Middle = nullptr, *OpponentSide = nullptr;
    Node *PlayerPanel = nullptr, *OpponentPanel = nullptr;
    Node *DeckArea = nullptr, *PileArea = nullptr, *PlayerCardsArea = nullptr, *PlayerValcorArea = nullptr,
         *OpponentCardsArea = nullptr, *OpponentValcorArea = nullptr;
    Node *userDirections = nullptr, *pickupButton = nullptr, *continueButton = nullptr, *discardButton = nullptr,
         *undoButton = nullptr, *menuButton = nullptr, *Menu = nullptr, *PlayAgain = nullptr, *AIAvatars = nullptr;
    std::array<Node*, card_count> cards{};
};

inline constexpr Vec2 card_size{110, 154};

TableObjects build_table_scene(Scene& scene, TableArt& art, const TableOptions& options);

}  // namespace valcor
