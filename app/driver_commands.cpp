/*
 * Runs text commands that drive the app: they load scenes, tap and type, change settings, dump the
 * node tree and check expectations. run() splits a line into words, finds the command and acts
 * through the scene manager, the current scene or the platform. It returns false with a message in
 * `error` when something fails, including an expectation that does not hold. Objects are found by
 * path through resolve(), or by their handler for `press`. Input commands apply a pending scene
 * change at once, so the next line already sees its result.
 */
#include "app/driver_commands.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/fields.h"

namespace valcor {

namespace {

std::string describe(const std::string& text) { return json_quote(text); }

// The comma expression stores the value and then returns true, so the result says whether the word
// was understood, not what it meant. An unknown word leaves value as it was.
bool parse_bool(const std::string& word, bool& value) {
    if (word == "true" || word == "on" || word == "1") return value = true, true;
    if (word == "false" || word == "off" || word == "0") return value = false, true;
    return false;
}

// The whole word must be a number: "12px" stops at 'p' and is refused. The test for an empty word
// is needed because strtod reaches the end of "" without reading anything. value is overwritten
// even on failure.
bool parse_number(const std::string& word, double& value) {
    char* end = nullptr;
    value = std::strtod(word.c_str(), &end);
    return !word.empty() && end && *end == '\0';
}

// JSON scalars compare as numbers when both sides are numbers, as text otherwise.
bool same_value(const std::string& json, const std::string& wanted) {
    double a = 0, b = 0;
    // The tolerance is 0.000001 for small numbers and grows with the wanted one: for 2000000 it is
    // 2. So 3.0 matches 3.
    if (parse_number(json, a) && parse_number(wanted, b)) return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(b));
    if (json == wanted) return true;
    // The wanted word is written without JSON quotes, so it is quoted here before comparing. A
    // quoted "5" also ends up here, since its leading quote keeps it from parsing as a number.
    if (json.size() >= 2 && json.front() == '"') return json == json_quote(wanted);
    // Lists: compare without spaces.
    auto strip = [](std::string s) {
        s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
        return s;
    };
    // Makes "[1, 2]" and "[1,2]" equal.
    return strip(json) == strip(wanted);
}

// Writes one JSON object per line, parents before children. Hidden nodes are listed too, with
// visible false. The root has no parent and gets no line of its own.
void dump_node(const Node& node, const Screen& screen, std::ostream& out) {
    if (node.parent()) {
        const Vec3 p = node.local_position();
        // Where the object's centre is on the screen, in pixels from the top left: where a finger taps it.
        const Vec2 at = screen.to_pixels(node.world_position());
        FieldWriter line;
        line.add("path", node.path());
        line.add("visible", node.active_in_hierarchy());
        line.add_raw("position", "[" + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z) + "]");
        line.add("scale", node.scale);
        line.add_raw("screen", "[" + std::to_string(at.x) + "," + std::to_string(at.y) + "]");
        if (node.text) line.add("text", node.text->text);
        if (node.input) line.add("input", node.input->text);
        if (node.toggle) line.add("on", node.toggle->on);
        if (node.slider) line.add("value", node.slider->value);
        if (node.button) line.add("handler", node.button->handler + (node.button->argument.empty() ? "" : " " + node.button->argument));
        out << line.json() << '\n';
    }
    for (const auto& child : node.children()) dump_node(*child, screen, out);
}

// Collects the nodes whose path ends in the given names. `parts` must not be empty, because back()
// is read at once; resolve() sees to that.
void collect_tail_matches(Node& node, const std::vector<std::string>& parts, std::vector<Node*>& found) {
    if (node.parent() && node.name == parts.back()) {
        // Walk up: the path's earlier names must be the node's nearest ancestors.
        Node* at = &node;
        bool ok = true;
        // Compares from the last name upwards without gaps: Panel/Close matches Menu/Panel/Close
        // but not Panel/Box/Close. Reaching the root with names left over is a mismatch, as the
        // root's own name is not part of a path.
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
            if (!at || !at->parent() || at->name != *it) {
                ok = false;
                break;
            }
            at = at->parent();
        }
        if (ok) found.push_back(&node);
    }
    for (const auto& child : node.children()) collect_tail_matches(*child, parts, found);
}

// Hidden buttons are collected as well, so that `press` can tell a hidden button from one that
// does not exist.
void collect_buttons(Node& node, const std::string& handler, const std::string& argument, bool any_argument,
                     std::vector<Node*>& found) {
    if (node.button && node.button->handler == handler && (any_argument || node.button->argument == argument))
        found.push_back(&node);
    for (const auto& child : node.children()) collect_buttons(*child, handler, argument, any_argument, found);
}

}  // namespace

// Splits at white space; a word that begins with a quote runs to the closing quote and may be
// empty. A quote inside a bare word is an ordinary character, so ab"c d" gives two words. On an
// unclosed quote the result is empty and `error` is set.
std::vector<std::string> split_command(const std::string& line, std::string& error) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i >= line.size()) break;
        std::string word;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\' && i < line.size()) {
                    char e = line[i++];
                    switch (e) {
                        case 'n': c = '\n'; break;
                        case 't': c = '\t'; break;
                        case 'r': c = '\r'; break;
                        case '0': c = '\0'; break;
                        default: c = e;
                    }
                }
                word += c;
            }
            if (!closed) {
                error = "unterminated quoted text";
                return {};
            }
        } else {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) word += line[i++];
        }
        words.push_back(word);
    }
    return words;
}

DriverCommands::DriverCommands(Platform& platform, SceneManager& scenes, std::function<void(int)> let_frames_pass,
                               DrawHook draw)
    : platform_(platform), scenes_(scenes), let_frames_pass_(std::move(let_frames_pass)), draw_(std::move(draw)) {}

// On null, `error` is already filled in, so callers just return.
Scene* DriverCommands::scene(std::string& error) {
    Scene* current = scenes_.current();
    if (!current) error = "no scene is loaded";
    return current;
}

// Tries the path from the root first, then as the tail of a longer path. The tail must fit exactly
// one node; with several, the error names the first two so that the script can use a longer path.
Node* DriverCommands::resolve(const std::string& path, std::string& error) {
    Scene* current = scene(error);
    if (!current) return nullptr;
    std::vector<std::string> parts;
    std::stringstream stream(path);
    for (std::string part; std::getline(stream, part, '/');)
        if (!part.empty()) parts.push_back(part);
    if (parts.empty()) {
        error = "empty object path";
        return nullptr;
    }
    // A full match wins even when other nodes end in the same names.
    if (Node* exact = current->root().find_path(path)) return exact;
    std::vector<Node*> found;
    collect_tail_matches(current->root(), parts, found);
    if (found.size() == 1) return found.front();
    error = found.empty() ? "no object " + describe(path) + " in scene " + current->name()
                          : std::to_string(found.size()) + " objects match " + describe(path) + " (" +
                                found[0]->path() + ", " + found[1]->path() + ")";
    return nullptr;
}

// `error` must be empty on entry: a failed split is recognised by its text and not by the words
// returned. Blank lines and lines starting with '#' succeed without doing anything.
bool DriverCommands::run(const std::string& line, std::ostream& out, std::string& error) {
    auto words = split_command(line, error);
    if (!error.empty()) return false;
    if (words.empty() || words[0][0] == '#') return true;
    const std::string& command = words[0];
    // The count includes the command word, so need(2, ...) asks for one argument.
    auto need = [&](std::size_t count, const char* usage) {
        if (words.size() >= count) return true;
        error = std::string("usage: ") + usage;
        return false;
    };

    if (command == "scene") {
        if (!need(2, "scene NAME")) return false;
        // `return error = ..., false` sets the message and returns false; the commands below use
        // the same form.
        if (!scenes_.knows(words[1])) return error = "unknown scene " + describe(words[1]), false;
        scenes_.load(words[1]);
        // Carries out the change now instead of leaving it pending, so the next command meets the
        // new scene.
        scenes_.apply_pending();
        return true;
    }
    if (command == "size") {
        double w = 0, h = 0;
        // The tests run in order and stop at the first failure. If need() failed, its usage text
        // is already in `error` and is kept; otherwise the message about the numbers is used.
        if (!need(3, "size W H") || !parse_number(words[1], w) || !parse_number(words[2], h) || w < 1 || h < 1)
            return error = error.empty() ? "size needs two positive numbers" : error, false;
        platform_.screen.set_pixels(static_cast<int>(w), static_cast<int>(h));
        return true;
    }
    if (command == "wait") {
        double seconds = 0;
        if (!need(2, "wait SECONDS") || !parse_number(words[1], seconds) || seconds < 0)
            return error = error.empty() ? "wait needs a number of seconds" : error, false;
        // Rounds up to whole frames. The small subtraction absorbs floating-point excess: a
        // product of 6.0000001 gives 6 frames and not 7, while 6.6 gives 7. Waiting 0 seconds
        // passes no frames.
        let_frames_pass_(static_cast<int>(std::ceil(seconds * frames_per_second - 1e-6)));
        return true;
    }
    if (command == "back") {
        Scene* current = scene(error);
        if (!current) return false;
        current->press_back();
        // Lets one frame pass so that what the key started can take effect before the next
        // command.
        let_frames_pass_(1);
        return true;
    }
    if (command == "enter") {
        Scene* current = scene(error);
        if (!current) return false;
        current->press_enter();
        let_frames_pass_(1);
        return true;
    }
    if (command == "tap") {
        if (!need(2, "tap PATH | tap card ID")) return false;
        std::string path = words[1];
        // `tap card 12` is short for the object "Card12". An object named just "card" therefore
        // has to be addressed by a longer path.
        if (words[1] == "card") {
            if (!need(3, "tap card ID")) return false;
            path = "Card" + words[2];
        }
        Node* node = resolve(path, error);
        if (!node) return false;
        // resolve() finds hidden nodes too, but a finger could not tap them. A hidden ancestor
        // counts as well.
        if (!node->active_in_hierarchy()) return error = describe(path) + " is hidden", false;
        Scene* current = scenes_.current();
        // The scene cannot be null here, because resolve() has just found a node in it. The
        // commands for typing, switches and sliders rely on the same thing.
        current->activate(*node, node->world_position());
        scenes_.apply_pending();
        return true;
    }
    if (command == "press") {
        if (!need(2, "press HANDLER [ARG]")) return false;
        Scene* current = scene(error);
        if (!current) return false;
        // Without an argument, any button of the handler will do. An explicit "" is different: it
        // asks for a button whose argument is empty.
        const bool any_argument = words.size() < 3;
        const std::string argument = any_argument ? "" : words[2];
        std::vector<Node*> buttons;
        collect_buttons(current->root(), words[1], argument, any_argument, buttons);
        Node* chosen = nullptr;
        // The first active button in tree order is pressed, even if several qualify.
        for (Node* button : buttons)
            if (button->active_in_hierarchy()) {
                chosen = button;
                break;
            }
        if (!chosen) {
            // An empty list means that nothing is bound to the handler; a list without an active
            // button means that all of them are hidden.
            error = (buttons.empty() ? "no button is bound to " : "every button bound to ") + words[1] +
                    (any_argument ? "" : " " + argument) + (buttons.empty() ? " in scene " + current->name() : " is hidden");
            return false;
        }
        current->activate(*chosen, chosen->world_position());
        scenes_.apply_pending();
        return true;
    }
    if (command == "type") {
        if (!need(3, "type PATH TEXT")) return false;
        Node* node = resolve(words[1], error);
        if (!node) return false;
        if (!node->input) return error = describe(words[1]) + " is not a text field", false;
        std::string text = words[2];
        // The remaining words are joined with single spaces, so text with wider gaps has to be
        // quoted.
        for (std::size_t i = 3; i < words.size(); ++i) text += " " + words[i];
        scenes_.current()->type_text(*node, text);
        scenes_.apply_pending();
        return true;
    }
    if (command == "toggle") {
        bool on = false;
        if (!need(3, "toggle PATH on/off")) return false;
        // The word is checked before the object is looked up, so a misspelt value is reported even
        // when the path is wrong too.
        if (!parse_bool(words[2], on)) return error = "toggle wants on or off, found " + describe(words[2]), false;
        Node* node = resolve(words[1], error);
        if (!node) return false;
        if (!node->toggle) return error = describe(words[1]) + " is not a switch", false;
        scenes_.current()->set_toggle(*node, on);
        scenes_.apply_pending();
        return true;
    }
    if (command == "slider") {
        double value = 0;
        if (!need(3, "slider PATH VALUE") || !parse_number(words[2], value))
            return error = error.empty() ? "slider wants a number" : error, false;
        Node* node = resolve(words[1], error);
        if (!node) return false;
        if (!node->slider) return error = describe(words[1]) + " is not a slider", false;
        // The range is not checked here; the value goes to the scene as given.
        scenes_.current()->set_slider(*node, static_cast<float>(value));
        scenes_.apply_pending();
        return true;
    }
    if (command == "setting") {
        if (!need(4, "setting KEY int/text VALUE")) return false;
        // The type is stated in the script because the settings store integers and texts through
        // separate calls.
        if (words[2] == "int") {
            double value = 0;
            if (!parse_number(words[3], value)) return error = "not an integer: " + describe(words[3]), false;
            platform_.settings.set_int(words[1], static_cast<int>(value));
        } else if (words[2] == "text") {
            std::string text = words[3];
            for (std::size_t i = 4; i < words.size(); ++i) text += " " + words[i];
            platform_.settings.set_text(words[1], text);
        } else {
            return error = "setting type must be int or text, found " + describe(words[2]), false;
        }
        // Flushes after each change, so a later command or restart does not depend on a flush
        // elsewhere.
        platform_.settings.flush();
        return true;
    }
    if (command == "delete-setting") {
        if (!need(2, "delete-setting KEY")) return false;
        platform_.settings.remove(words[1]);
        platform_.settings.flush();
        return true;
    }
    if (command == "dump") {
        Scene* current = scene(error);
        if (!current) return false;
        dump_node(current->root(), platform_.screen, out);
        return true;
    }
    if (command == "fields") {
        Scene* current = scene(error);
        if (!current) return false;
        FieldWriter fields;
        // Only the first controller is asked. A scene without controllers still prints a line,
        // with no fields in it.
        if (!current->controllers().empty()) current->controllers().front()->fields(fields);
        out << fields.json() << '\n';
        return true;
    }
    if (command == "shot") {
        if (!need(2, "shot FILE.png")) return false;
        Scene* current = scene(error);
        if (!current) return false;
        // The drawing hook is optional; without it, this is the one command that cannot work.
        if (!draw_) return error = "this build cannot draw offscreen", false;
        PicturePtr frame = draw_(current->root(), platform_.screen);
        // A missing frame and a failed encoding both leave the string empty and share one error.
        const std::string png = frame ? platform_.pictures.encode_png(*frame) : std::string();
        if (png.empty()) return error = "could not draw the screen", false;
        // Binary mode keeps the platform from translating newline bytes inside the PNG.
        std::ofstream file(words[1], std::ios::binary);
        if (!file.write(png.data(), static_cast<std::streamsize>(png.size())))
            return error = "cannot write " + describe(words[1]), false;
        return true;
    }
    if (command == "expect") {
        if (!need(3, "expect text|visible|scene|setting|field ...")) return false;
        const std::string& what = words[1];
        if (what == "scene") {
            Scene* current = scenes_.current();
            // With nothing loaded the name reads "no scene", so a script can expect exactly that
            // text.
            const std::string found = current ? current->name() : "no scene";
            if (found != words[2]) return error = "expected scene " + words[2] + ", found " + found, false;
            return true;
        }
        if (what == "text") {
            if (!need(4, "expect text PATH \"TEXT\"")) return false;
            Node* node = resolve(words[2], error);
            if (!node) return false;
            // A text field's content takes precedence over a label. A node with neither reads as
            // "", which an expected "" matches. Only one word is compared, so a text with spaces
            // must be quoted.
            const std::string found = node->input ? node->input->text : node->text ? node->text->text : "";
            if (found != words[3])
                return error = "expected text " + describe(words[3]) + " at " + words[2] + ", found " + describe(found),
                       false;
            return true;
        }
        if (what == "visible") {
            bool wanted = false;
            if (!need(4, "expect visible PATH true/false") || !parse_bool(words[3], wanted))
                return error = error.empty() ? "expect visible wants true or false" : error, false;
            Node* node = resolve(words[2], error);
            if (!node) return false;
            // Asks about the node together with its ancestors: a visible node inside a hidden
            // panel counts as hidden.
            const bool found = node->active_in_hierarchy();
            if (found != wanted)
                return error = "expected " + words[2] + " visible " + (wanted ? "true" : "false") + ", found " +
                               (found ? "true" : "false"),
                       false;
            return true;
        }
        if (what == "setting") {
            if (!need(4, "expect setting KEY VALUE")) return false;
            std::string wanted = words[3];
            for (std::size_t i = 4; i < words.size(); ++i) wanted += " " + words[i];
            const std::string& key = words[2];
            // Stands for a key that is not set, so `expect setting KEY missing` checks for its
            // absence.
            std::string found = "missing";
            if (platform_.settings.has(key)) {
                const std::string text = platform_.settings.get_text(key);
                // When the text is empty the integer is read in its place, so a stored 7 is
                // compared as "7".
                found = text.empty() ? std::to_string(platform_.settings.get_int(key)) : text;
                // An empty text reads like the integer 0: both spellings match it.
                if (text.empty() && found == "0" && wanted.empty()) found = "";
            }
            if (found != wanted) return error = "expected setting " + key + " = " + describe(wanted) + ", found " + describe(found), false;
            return true;
        }
        if (what == "field") {
            if (!need(4, "expect field NAME VALUE")) return false;
            Scene* current = scene(error);
            if (!current) return false;
            FieldWriter fields;
            if (!current->controllers().empty()) current->controllers().front()->fields(fields);
            const std::string found = fields.value_of(words[2]);
            // An empty result is taken to mean that the field does not exist, before any
            // comparison.
            if (found.empty()) return error = "the controller has no field " + words[2], false;
            std::string wanted = words[3];
            for (std::size_t i = 4; i < words.size(); ++i) wanted += " " + words[i];
            // Numbers are compared with a tolerance and text without its JSON quotes, unlike the
            // exact comparison used for settings.
            if (!same_value(found, wanted)) return error = "expected field " + words[2] + " = " + wanted + ", found " + found, false;
            return true;
        }
        return error = "unknown expectation " + describe(what), false;
    }
    // Reached only when no command above matched, since each of them returns by itself.
    error = "unknown command " + describe(command);
    return false;
}

}  // namespace valcor
