/*
 * Builds a fictional but reproducible game dataset of traders, maps, items, quests, barters,
 * hideout crafts, price histories, player stats and guides, all in one World, from a fixed-seed
 * generator and an anchor timestamp. SampleRandom supplies every random value, and Generator holds
 * the single stream plus the World being filled. generate_sample_world runs Generator's stages in
 * a set order because later stages read what earlier ones stored. sample_world_history copies the
 * result into older snapshots with fewer items and altered prices and rewards.
 */
#include "data/sample_world.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>
#include <set>

namespace nox::service {

// Advances the state by a fixed odd increment, then mixes it with shift-xor-multiply rounds. The
// same starting state always gives the same sequence, so every value in the generated world
// depends only on the seed and the order of draws.
std::uint64_t SampleRandom::next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Requires low <= high and gives an inclusive range by taking the remainder modulo the span. For
// example, between(1, 3) maps next() % 3, which is 0 to 2, onto 1 to 3.
std::int64_t SampleRandom::between(std::int64_t low, std::int64_t high) {
    return low + static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(high - low + 1));
}

// Keeps the top 53 bits and divides by 2^53, so the result lies in [0, 1) and every value is
// exactly representable as a double.
double SampleRandom::unit() {
    return static_cast<double>(next() >> 11) / 9007199254740992.0;
}

// Uses the Box-Muller transform to turn two uniform draws into a standard normal value. The first
// draw is floored at 1e-12 so that log never receives zero.
double SampleRandom::normal() {
    const double u = std::max(unit(), 1e-12);
    return std::sqrt(-2 * std::log(u)) * std::cos(2 * M_PI * unit());
}

// Produces 24 hex characters: 8 from the low 32 bits of one draw and 16 from a second draw,
// matching the length of the fixed ids in the fact tables.
std::string SampleRandom::game_id() {
    return fmt::format("{:08x}{:016x}", next() & 0xffffffffULL, next());
}

namespace {

struct Words {
    const char* en;
    const char* ru;
    const char* zh;
};

// Wraps one phrase in its three languages as a Localized value keyed by language code.
Localized words(const Words& w) {
    return {{"en", w.en}, {"ru", w.ru}, {"zh", w.zh}};
}

// Joins each language separately. Chinese parts are joined with no separator, so "Copper"+"Wire"
// becomes "Copper Wire", while the Chinese halves are simply run together.
Localized join(const Localized& a, const Localized& b, const char* en_sep = " ",
               const char* ru_sep = " ") {
    return {{"en", a.at("en") + en_sep + b.at("en")},
            {"ru", a.at("ru") + ru_sep + b.at("ru")},
            {"zh", a.at("zh") + b.at("zh")}};
}

// Traders and maps of the game with their real ids and names.
struct TraderFact {
    const char* id;
    const char* normalized;
    Words names;
    // The number of quests the trader gets. quests() keeps generating for a trader until this
    // count is reached, and the counts add up to 180.
    int quests;
};
constexpr std::array trader_facts{
    TraderFact{"54cb50c76803fa8b248b4571", "prapor", {"Prapor", "Прапор", "俄军中尉"}, 24},
    TraderFact{"54cb57776803fa99248b456e", "therapist", {"Therapist", "Терапевт", "医生"}, 24},
    TraderFact{"58330581ace78e27b8b10cee", "skier", {"Skier", "Лыжник", "滑雪者"}, 20},
    TraderFact{
        "5935c25fb3acc3127c3d8cd9", "peacekeeper", {"Peacekeeper", "Миротворец", "维和部队"}, 20},
    TraderFact{"5a7c2eca46aef81a7ca2145d", "mechanic", {"Mechanic", "Механик", "机械师"}, 24},
    TraderFact{"5ac3b934156ae10c4430e83c", "ragman", {"Ragman", "Барахольщик", "服装商"}, 20},
    TraderFact{"5c0647fdd443bc2504c2d371", "jaeger", {"Jaeger", "Егерь", "猎人"}, 22},
    TraderFact{"579dc571d53a0658a154fbec", "fence", {"Fence", "Скупщик", "商人"}, 6},
    TraderFact{
        "638f541a29ffd1183d187f57", "lightkeeper", {"Lightkeeper", "Смотритель", "灯塔商人"}, 8},
    TraderFact{"6617beeaa9cfa777ca915b7c", "ref", {"Ref", "Реф", "裁判"}, 12},
};

struct MapFact {
    const char* id;
    const char* normalized;
    Words names;
};
constexpr std::array map_facts{
    MapFact{"55f2d3fd4bdc2d5f408b4567", "factory", {"Factory", "Завод", "工厂"}},
    MapFact{"56f40101d2720b2a4d8b45d6", "customs", {"Customs", "Таможня", "海关"}},
    MapFact{"5704e3c2d2720bac5b8b4567", "woods", {"Woods", "Лес", "森林"}},
    MapFact{"5704e4dad2720bb55b8b4567", "lighthouse", {"Lighthouse", "Маяк", "灯塔"}},
    MapFact{"5704e554d2720bac5b8b456e", "shoreline", {"Shoreline", "Берег", "海岸线"}},
    MapFact{"5704e5fad2720bc05b8b4567", "reserve", {"Reserve", "Резерв", "储备站"}},
    MapFact{"5714dbc024597771384a510d", "interchange", {"Interchange", "Развязка", "立交桥"}},
    MapFact{"5714dc692459777137212e12",
            "streets-of-tarkov",
            {"Streets of Tarkov", "Улицы Таркова", "塔科夫街区"}},
    MapFact{"5b0fc42d86f7744a585f9105", "the-lab", {"The Lab", "Лаборатория", "实验室"}},
    MapFact{"653e6760052c01c1c805532f", "ground-zero", {"Ground Zero", "Эпицентр", "中心区"}},
    MapFact{"6733700029c367a3d40b02af", "the-labyrinth", {"The Labyrinth", "Лабиринт", "迷宫"}},
    MapFact{"6925a2c38bdebd9e2302692e", "terminal", {"Terminal", "Терминал", "码头"}},
};

// The quest whose completion unlocks Jaeger (its real id; the name here is generated).
constexpr const char* jaeger_unlock_quest = "5d2495a886f77425cd51e403";
// The id given to the Roubles item, and the item every quest reward pays money in.
constexpr const char* roubles_id = "5449016a4bdc2d6f028b456f";

constexpr std::array quest_adjectives{
    Words{"Silent", "Тихий", "寂静"},      Words{"Cold", "Холодный", "寒冷"},
    Words{"Broken", "Сломанный", "破碎"},  Words{"Hidden", "Скрытый", "隐藏"},
    Words{"Last", "Последний", "最后"},    Words{"Red", "Красный", "红色"},
    Words{"Iron", "Железный", "钢铁"},     Words{"Lost", "Потерянный", "失落"},
    Words{"Black", "Чёрный", "黑色"},      Words{"Bitter", "Горький", "苦涩"},
    Words{"Northern", "Северный", "北方"}, Words{"Final", "Финальный", "终极"},
    Words{"Quiet", "Спокойный", "安静"},   Words{"Grey", "Серый", "灰色"},
};
constexpr std::array quest_nouns{
    Words{"Harbor", "причал", "港湾"},   Words{"Ledger", "журнал", "账本"},
    Words{"Signal", "сигнал", "信号"},   Words{"Convoy", "конвой", "车队"},
    Words{"Delivery", "груз", "交付"},   Words{"Archive", "архив", "档案"},
    Words{"Frequency", "канал", "频率"}, Words{"Checkpoint", "блокпост", "检查站"},
    Words{"Supply", "запас", "补给"},    Words{"Witness", "свидетель", "证人"},
    Words{"Bargain", "уговор", "交易"},  Words{"Patrol", "патруль", "巡逻"},
    Words{"Cache", "тайник", "藏匿点"},  Words{"Outpost", "аванпост", "前哨"},
};
constexpr std::array places{
    Words{"radio tower", "радиовышку", "无线电塔"},
    Words{"fuel depot", "топливный склад", "燃料库"},
    Words{"abandoned checkpoint", "брошенный блокпост", "废弃检查站"},
    Words{"old warehouse", "старый склад", "旧仓库"},
    Words{"pumping station", "насосную станцию", "泵站"},
    Words{"crash site", "место крушения", "坠毁地点"},
    Words{"water tower", "водонапорную башню", "水塔"},
    Words{"bunker entrance", "вход в бункер", "地堡入口"},
};

// One item family. An item takes a name from objects, a grid size from sizes, and a price scaled
// from base_price.
struct Category {
    Words name;
    std::vector<Words> objects;
    std::vector<std::pair<int, int>> sizes;
    // Price of a 1x1 item before the random factor. items() multiplies it by the width and height
    // of the chosen size.
    double base_price;
};

// A function-local static, built on first call and shared by every later call, because std::vector
// members keep the table from being constexpr.
const std::vector<Category>& categories() {
    static const std::vector<Category> table{
        {{"Barter item", "Бартер", "易货物品"},
         {{"Wire", "провод", "电线"},
          {"Capacitor", "конденсатор", "电容器"},
          {"Battery", "аккумулятор", "电池"},
          {"Gear", "шестерня", "齿轮"},
          {"Valve", "клапан", "阀门"},
          {"Relay", "реле", "继电器"}},
         {{1, 1}, {2, 1}, {2, 2}, {1, 2}},
         22000},
        {{"Medical", "Медицина", "医疗"},
         {{"Bandage", "бинт", "绷带"},
          {"Splint", "шина", "夹板"},
          {"Injector", "инъектор", "注射器"},
          {"Medkit", "аптечка", "急救包"}},
         {{1, 1}, {1, 2}, {2, 1}},
         16000},
        {{"Provisions", "Провизия", "食品"},
         {{"Ration", "паёк", "口粮"}, {"Canteen", "фляга", "水壶"}, {"Crackers", "галеты", "饼干"}},
         {{1, 1}, {1, 2}},
         9000},
        {{"Keys", "Ключи", "钥匙"},
         {{"Key", "ключ", "钥匙"}, {"Keycard", "ключ-карта", "钥匙卡"}},
         {{1, 1}},
         60000},
        {{"Weapon parts", "Детали оружия", "武器配件"},
         {{"Grip", "рукоять", "握把"},
          {"Scope", "прицел", "瞄准镜"},
          {"Stock", "приклад", "枪托"},
          {"Muzzle brake", "дульный тормоз", "制退器"}},
         {{1, 2}, {2, 1}, {2, 2}, {3, 1}},
         30000},
        {{"Containers", "Контейнеры", "容器"},
         {{"Case", "кейс", "箱子"}, {"Pouch", "подсумок", "小包"}},
         {{2, 2}, {3, 3}, {2, 3}},
         140000},
    };
    return table;
}

constexpr std::array materials{
    Words{"Copper", "Медный", "铜制"},        Words{"Steel", "Стальной", "钢制"},
    Words{"Ceramic", "Керамический", "陶瓷"}, Words{"Military", "Армейский", "军用"},
    Words{"Sealed", "Запаянный", "密封"},     Words{"Tactical", "Тактический", "战术"},
    Words{"Rusty", "Ржавый", "生锈"},         Words{"Compact", "Компактный", "紧凑"},
};

struct Generator {
    // Unix time in seconds that every timestamp is counted back from: seasons, price points,
    // player snapshots and guide updates.
    std::int64_t anchor;
    // The only random stream. Adding, removing or reordering any draw in any stage changes every
    // value generated after it.
    SampleRandom random;
    World world;

    void traders_and_maps() {
        for (const auto& fact : trader_facts)
            world.traders.push_back({fact.id, fact.normalized, words(fact.names)});
        for (const auto& fact : map_facts)
            world.maps.push_back({fact.id, fact.normalized, words(fact.names), {}});
    }

    // Roubles is always stored at index 0, and some_item skips that index. The remaining items are
    // drawn until the list holds 320 entries.
    void items() {
        world.items.push_back({roubles_id,
                               words({"Roubles", "Рубли", "卢布"}),
                               words({"RUB", "RUB", "RUB"}),
                               "Money",
                               1,
                               1,
                               std::nullopt,
                               std::nullopt,
                               std::nullopt,
                               {},
                               random.next()});
        std::set<std::string> names;
        // index moves on even when a duplicate name is skipped, so the category rotation keeps
        // cycling through the table and does not repeat the rejected category.
        for (int index = 0; world.items.size() < 320; ++index) {
            const auto& category =
                categories()[static_cast<std::size_t>(index) % categories().size()];
            const auto& object = category.objects[random.next() % category.objects.size()];
            const auto& material = materials[random.next() % materials.size()];
            auto name = join(words(material), words(object));
            // The model number is the same in all three languages, giving names such as "Steel
            // Valve M-42", with 型 in place of M for Chinese.
            const int model = static_cast<int>(random.between(1, 99));
            for (auto& [lang, text] : name)
                text += fmt::format(" {}-{}", lang == "zh" ? "型" : "M", model);
            // Uniqueness is checked on the English name only. On a clash the whole candidate is
            // dropped, and no draws are spent on size, price or offers for it.
            if (!names.insert(name.at("en")).second)
                continue;
            // Every language gets the same short name: the first three letters of the English
            // object name plus the model number, for example "Val42".
            Localized short_name;
            for (const auto& [lang, text] : name)
                short_name[lang] =
                    fmt::format("{}{}", std::string(words(object).at("en")).substr(0, 3), model);
            const auto [width, height] = category.sizes[random.next() % category.sizes.size()];
            // Log-normal spread around the category base, scaled by cell count. For example, a
            // Medical item at 16000 with a normal draw of 0 and size 1x2 gives 32000.
            const double base =
                category.base_price * std::exp(random.normal() * 0.8) * width * height;
            // About 92% of items get the three flea values below. Items that miss get no flea
            // price, and prices() skips them.
            const bool on_flea = random.unit() > 0.08;
            std::vector<TraderOffer> offers;
            // One to three offers, each from one of the first seven traders in trader_facts
            // (Prapor through Jaeger), priced at 35% to 65% of base.
            for (int offer = static_cast<int>(random.between(1, 3)); offer > 0; --offer)
                offers.push_back(
                    {trader_facts[random.next() % 7].id,
                     static_cast<std::int64_t>(std::round(base * (0.35 + random.unit() * 0.3)))});
            const bool has_icon = random.unit() > 0.03;
            world.items.push_back(
                {random.game_id(), name, short_name, category.name.en, width, height,
                 on_flea ? std::optional<double>(std::round(base)) : std::nullopt,
                 on_flea ? std::optional<double>(std::round(base * (0.94 + random.unit() * 0.1)))
                         : std::nullopt,
                 on_flea ? std::optional<double>(std::round(random.normal() * 60) / 10)
                         : std::nullopt,
                 offers, has_icon ? std::optional<std::uint64_t>(random.next()) : std::nullopt});
        }
    }

    // Picks any item except Roubles at index 0. It needs at least two items, so items() must run
    // first.
    const Item& some_item() { return world.items[1 + random.next() % (world.items.size() - 1)]; }

    const MapFact& some_map() { return map_facts[random.next() % map_facts.size()]; }

    // The maps open from the first stage of season 1.
    const MapFact& first_stage_map() {
        constexpr std::array<std::string_view, 2> first_stage{"ground-zero", "interchange"};
        const auto wanted = first_stage[random.next() % first_stage.size()];
        // The result is dereferenced without a check, which relies on both wanted names being
        // present in map_facts.
        return *std::ranges::find(map_facts, wanted, [](const MapFact& fact) {
            return std::string_view(fact.normalized);
        });
    }

    // When quest_map is null, each objective draws its own random map, so one quest can span
    // several maps.
    QuestObjective objective(const MapFact* quest_map) {
        const MapFact& map = quest_map ? *quest_map : some_map();
        QuestObjective goal;
        goal.id = random.game_id();
        // The remainder selects the kind: 0 gives a visit, 1 or 2 give an item goal (half of all
        // objectives), and 3 gives a shoot goal.
        switch (random.next() % 4) {
        case 0: {
            goal.type = "visit";
            const auto place = words(places[random.next() % places.size()]);
            const auto map_name = words(map.names);
            goal.descriptions = {
                {"en", fmt::format("Locate the {} on {}", place.at("en"), map_name.at("en"))},
                {"ru", fmt::format("Найти {} на локации «{}»", place.at("ru"), map_name.at("ru"))},
                {"zh", fmt::format("在{}找到{}", map_name.at("zh"), place.at("zh"))}};
            goal.map_ids = {map.id};
            // A uniform value mapped into [50, 950) and then divided by 10, which keeps markers
            // between 5.0% and 95.0% of the map.
            goal.map_x_percent = std::round(random.unit() * 900 + 50) / 10;
            goal.map_y_percent = std::round(random.unit() * 900 + 50) / 10;
            if (random.unit() < 0.3)
                goal.map_floor = random.unit() < 0.5 ? "Basement" : "Second floor";
            break;
        }
        case 1:
        case 2: {
            const Item& item = some_item();
            const bool hand_over = random.unit() < 0.5;
            goal.type = hand_over ? "giveItem" : "findItem";
            goal.item_ids = {item.id};
            // Asks for 1 to 5 items. Separately, 60% of item goals require the items to have been
            // found in raid.
            goal.required_count = random.between(1, 5);
            goal.found_in_raid = random.unit() < 0.6;
            const auto n = goal.required_count;
            if (hand_over)
                goal.descriptions = {
                    {"en", fmt::format("Hand over {} × {}", n, localized(item.names, "en"))},
                    {"ru", fmt::format("Передать {} × {}", n, localized(item.names, "ru"))},
                    {"zh", fmt::format("上交 {} × {}", n, localized(item.names, "zh"))}};
            else
                goal.descriptions = {
                    {"en", fmt::format("Find {} × {} in raid", n, localized(item.names, "en"))},
                    {"ru", fmt::format("Найти в рейде {} × {}", n, localized(item.names, "ru"))},
                    {"zh", fmt::format("在战局中找到 {} × {}", n, localized(item.names, "zh"))}};
            break;
        }
        default: {
            goal.type = "shoot";
            // Asks for 2 to 15 kills on the chosen map.
            goal.required_count = random.between(2, 15);
            const auto map_name = words(map.names);
            goal.descriptions = {
                {"en",
                 fmt::format("Eliminate {} Scavs on {}", goal.required_count, map_name.at("en"))},
                {"ru", fmt::format("Ликвидировать {} диких на локации «{}»", goal.required_count,
                                   map_name.at("ru"))},
                {"zh", fmt::format("在{}击杀 {} 名Scav", map_name.at("zh"), goal.required_count)}};
            goal.map_ids = {map.id};
        }
        }
        // This draw is made for every objective kind, so around 8% of all objectives end up
        // optional.
        goal.optional = random.unit() < 0.08;
        return goal;
    }

    // Works in rounds. In each round every trader still below its quota adds one quest, and the
    // loop ends after the first round in which no trader does. The round number serves as the
    // quest's depth for level, experience and money.
    void quests() {
        struct Line {
            const TraderFact* trader;
            int made = 0;
            // For each chain, the index in world.quests of its most recent quest. The next quest
            // in that chain requires it.
            std::vector<std::size_t> chain_ends; // indexes into world.quests
        };
        std::vector<Line> lines;
        for (const auto& fact : trader_facts)
            lines.push_back({&fact, 0, {}});
        std::set<std::string> names;
        // Holds the world.quests index of the quest made with the fixed unlock id, once that quest
        // has been stored.
        std::size_t jaeger_unlock = 0;
        bool more = true;
        for (int round = 0; more; ++round) {
            more = false;
            for (auto& line : lines) {
                if (line.made >= line.trader->quests)
                    continue;
                more = true;
                Quest quest;
                // The Mechanic's third quest (made == 2, in round 2) takes the fixed id
                // jaeger_unlock_quest instead of a generated one.
                const bool unlocks_jaeger =
                    std::string_view(line.trader->normalized) == "mechanic" && line.made == 2;
                quest.id = unlocks_jaeger ? jaeger_unlock_quest : random.game_id();
                quest.trader_id = line.trader->id;
                // Names must be unique in English across all quests. From the sixth attempt a
                // numbered suffix is added, so attempt 5 appends " — 2" and attempt 6 appends " —
                // 3".
                for (int attempt = 0;; ++attempt) {
                    auto name =
                        join(words(quest_adjectives[random.next() % quest_adjectives.size()]),
                             words(quest_nouns[random.next() % quest_nouns.size()]));
                    if (attempt > 4)
                        for (auto& [lang, text] : name)
                            text += lang == "zh" ? fmt::format("（第{}部）", attempt - 3)
                                                 : fmt::format(" — {}", attempt - 3);
                    if (names.insert(name.at("en")).second) {
                        quest.names = name;
                        break;
                    }
                }
                // Two or three chains per trader; later quests also wait on other traders.
                const std::size_t chains = line.trader->quests > 12 ? 3 : 1;
                // Quests are dealt to chains in turn. For example, Prapor's quests 0, 1 and 2
                // start chains 0, 1 and 2 with no prerequisite, and quest 3 requires quest 0.
                const std::size_t chain = static_cast<std::size_t>(line.made) % chains;
                if (line.chain_ends.size() > chain)
                    quest.prerequisites.push_back(world.quests[line.chain_ends[chain]].id);
                // From round 4 on, there is a 20% chance of also requiring a random stored quest
                // from another trader, skipped if it is already listed. Every prerequisite refers
                // to a quest stored earlier, so the prerequisite graph cannot loop.
                if (round > 3 && random.unit() < 0.2) {
                    const auto& other = world.quests[random.next() % world.quests.size()];
                    if (other.trader_id != quest.trader_id &&
                        std::ranges::find(quest.prerequisites, other.id) ==
                            quest.prerequisites.end())
                        quest.prerequisites.push_back(other.id);
                }
                const std::string_view trader = line.trader->normalized;
                // Jaeger's first quest is made to require the quest at index jaeger_unlock.
                if (trader == "jaeger" && line.made == 0)
                    quest.prerequisites.push_back(world.quests[jaeger_unlock].id);
                const int depth = round;
                // About 10% of quests have no level requirement. The rest need 1 + 2·round + 0..3,
                // capped at 79, so a round-5 quest asks for level 11 to 14.
                if (random.unit() > 0.1)
                    quest.min_player_level =
                        std::min<std::int64_t>(79, 1 + depth * 2 + random.between(0, 3));
                // Rises by 1500 per round plus a random 0 to 2000 in steps of 100, so a round-0
                // quest gives 1500 to 3500.
                quest.experience = (1 + depth) * 1500 + random.between(0, 20) * 100;
                // A trader's first quests are played where the season starts, so that they open
                // with their trader.
                const MapFact* map = quest.prerequisites.empty() ? &first_stage_map()
                                     : random.unit() < 0.7       ? &some_map()
                                                                 : nullptr;
                // Quests with prerequisites get a random map 70% of the time and otherwise none,
                // in which case objective() picks a map for each goal.
                if (map)
                    quest.map_id = map->id;
                for (int goals = static_cast<int>(random.between(1, 3)); goals > 0; --goals)
                    quest.objectives.push_back(objective(map));
                quest.verification_status = random.unit() < 0.06 ? "partial" : "verified";
                auto& rewards = quest.finish_rewards;
                // Money grows with round: (5 + 4·round)·1000 plus 0 to 4500 in steps of 500, so
                // round 0 pays 5000 to 9500 roubles.
                rewards.items.push_back(
                    {roubles_id,
                     static_cast<double>((5 + depth * 4) * 1000 + random.between(0, 9) * 500)});
                if (random.unit() < 0.6)
                    rewards.items.push_back(
                        {some_item().id, static_cast<double>(random.between(1, 3))});
                // Standing reward of 0.01 to 0.05 with the quest's own trader.
                rewards.trader_standing.push_back(
                    {line.trader->id, std::round(random.unit() * 4 + 1) / 100});
                if (random.unit() < 0.15)
                    rewards.skill_levels.push_back(
                        {random.unit() < 0.5 ? "Endurance" : "Strength", 1});
                if (random.unit() < 0.1) {
                    const Item& unlocked = some_item();
                    rewards.unlocks.push_back({"offer", random.game_id(), unlocked.id,
                                               line.trader->id, random.between(1, 4)});
                }
                // Recorded before the push, when size() equals the index the quest is about to
                // take.
                if (unlocks_jaeger)
                    jaeger_unlock = world.quests.size();
                // The first quest in a chain appends that chain's end entry, and later quests in
                // the chain replace it.
                if (line.chain_ends.size() > chain)
                    line.chain_ends[chain] = world.quests.size();
                else
                    line.chain_ends.push_back(world.quests.size());
                world.quests.push_back(std::move(quest));
                ++line.made;
            }
        }
    }

    // Gives between 1 and most entries, each with a count of 1 to 4. The same item can be picked
    // more than once.
    std::vector<ItemCount> some_items(int most) {
        std::vector<ItemCount> counts;
        for (int n = static_cast<int>(random.between(1, most)); n > 0; --n)
            counts.push_back({some_item().id, static_cast<double>(random.between(1, 4))});
        return counts;
    }

    void exchanges() {
        // 90 barters from the first seven traders, each needing 1 to 3 item entries and giving
        // one. quests() must run first, because the task unlock divides by the quest count.
        for (int i = 0; i < 90; ++i) {
            Exchange barter{random.game_id(), trader_facts[random.next() % 7].id,
                            std::nullopt,     random.between(1, 4),
                            std::nullopt,     some_items(3),
                            some_items(1)};
            if (random.unit() < 0.1)
                barter.task_unlock_id = world.quests[random.next() % world.quests.size()].id;
            world.barters.push_back(std::move(barter));
        }
        const std::array stations{
            Words{"Workbench", "Верстак", "工作台"}, Words{"Medstation", "Медблок", "医疗站"},
            Words{"Lavatory", "Уборная", "卫生间"}, Words{"Nutrition unit", "Пищеблок", "营养站"},
            Words{"Intelligence center", "Разведцентр", "情报中心"}};
        // Each of the five stations gets levels 1 to 3 with 1 to 3 required items each, plus eight
        // crafts labelled with the station's English name, for 40 crafts in all.
        for (const auto& station : stations) {
            HideoutStation built{random.game_id(), words(station), {}};
            for (std::int64_t level = 1; level <= 3; ++level)
                built.levels.push_back({level, some_items(3)});
            world.hideout.push_back(std::move(built));
            for (int i = 0; i < 8; ++i)
                world.crafts.push_back({random.game_id(), std::nullopt, std::string(station.en),
                                        random.between(1, 3), std::nullopt, some_items(3),
                                        some_items(1)});
        }
    }

    // Price series with the faults a real feed has, so every forecast gate shows up somewhere.
    void prices() {
        constexpr std::int64_t day = 86400;
        // Two seasons: the older one starts 170 days before anchor, and the current one starts 60
        // days before.
        world.seasons = {{"wipe-16", anchor - 170 * day}, {"wipe-17", anchor - 60 * day}};
        // The older season's series stops 80 days before anchor. The current season runs up to
        // anchor itself.
        const std::array<std::pair<std::int64_t, std::int64_t>, 2> spans{
            std::pair{anchor - 170 * day, anchor - 80 * day}, std::pair{anchor - 60 * day, anchor}};
        std::size_t index = 0;
        for (const auto& item : world.items) {
            if (!item.flea_price)
                continue;
            // Only flea-priced items are counted. The count modulo 10 picks the fault: 0 gives a
            // short history, 1 a noisy random walk, 2 a late level shift, 3 outliers and a second
            // source, 4 regular gaps, and 5 to 9 give clean series.
            const std::size_t kind = index++ % 10;
            for (std::size_t season = 0; season < 2; ++season) {
                const bool current = season == 1;
                auto [start, end] = spans[season];
                // At 6-hour steps the current season has 241 points over 60 days. At 12-hour steps
                // the older season has 181 points over 90 days.
                const std::int64_t step = current ? 6 * 3600 : 12 * 3600;
                // Leaves 9 points, the end and 8 steps before it.
                if (current && kind == 0)
                    start = end - 8 * step; // too few observations
                // index has already been incremented here. When this case and kind 0 both apply,
                // start is computed from the old end, ends up after the new end, and the season
                // gets no points.
                if (current && index % 17 == 5)
                    end -= 3 * day; // the feed stopped
                // The current season is centred on the item's flea price. The older one uses 80%
                // to 110% of it.
                const double level = *item.flea_price * (current ? 1.0 : 0.8 + random.unit() * 0.3);
                const double slope = random.normal() * 0.004;
                const double noise = kind == 1 ? 0.08 : 0.006;
                double walk = 0;
                double price_now = level;
                // n keeps counting through skipped points, so trend and seasonality stay aligned
                // with time and are not shifted by gaps.
                for (std::int64_t at = start, n = 0; at <= end; at += step, ++n) {
                    if (current && kind == 4 && n % 23 == 7)
                        continue; // a gap in the feed
                    walk += kind == 1 ? random.normal() * noise : 0;
                    // Lifts the level by 45% for the last 8 days of the current season.
                    double shift = current && kind == 2 && at > end - 8 * day ? 0.45 : 0;
                    price_now = level * (1 + slope * static_cast<double>(n) + walk + shift +
                                         std::sin(static_cast<double>(n) * 1.7) * 0.01 +
                                         random.normal() * noise);
                    if (current && kind == 3 && random.unit() < 0.12)
                        price_now *= random.unit() < 0.5 ? 4 : 0.2; // outliers
                    // Prices are rounded and floored at 1, so a 0.2× outlier on a cheap item never
                    // reaches zero or goes negative.
                    world.prices.push_back({item.id, world.seasons[season].id, at,
                                            std::round(std::max(1.0, price_now)), "flea-observer"});
                    // About 20% of kind-3 points get a second observation from another source at
                    // 1.3 times the price, with the same timestamp.
                    if (current && kind == 3 && random.unit() < 0.2)
                        world.prices.push_back({item.id, world.seasons[season].id, at,
                                                std::round(std::max(1.0, price_now * 1.3)),
                                                "community-feed"});
                }
            }
        }
    }

    void players() {
        const std::array nicknames{"Kestrel_One", "ColdHarbor",  "Lynx-77",
                                   "Nightjar",    "Volk_Senior", "Tumbleweed"};
        // Regular mode uses all six nicknames and PvE uses only those at even positions, giving
        // nine players in all.
        for (const char* mode : {"regular", "pve"}) {
            for (std::size_t i = 0; i < nicknames.size(); ++i) {
                if (std::string_view(mode) == "pve" && i % 2 == 1)
                    continue;
                Player player{mode, nicknames[i], random.between(5, 70), "nox-profile-mirror", {}};
                double kd = 0.8 + random.unit() * 4;
                double survival = 30 + random.unit() * 40;
                std::int64_t raids = random.between(50, 800);
                double hours = static_cast<double>(raids) * 0.6;
                // Thirty daily snapshots, oldest first. Raids and hours only grow, while K/D and
                // survival drift; K/D is floored at 0.1 and survival clamped to 5 to 95.
                for (int days_ago = 29; days_ago >= 0; --days_ago) {
                    const std::int64_t played = random.between(0, 8);
                    raids += played;
                    hours += static_cast<double>(played) * 0.55;
                    kd = std::max(0.1, kd + random.normal() * 0.03);
                    survival = std::clamp(survival + random.normal() * 0.6, 5.0, 95.0);
                    player.snapshots.push_back(
                        {anchor - days_ago * 86400, std::round(kd * 100) / 100,
                         std::round(survival * 10) / 10, raids, std::round(hours * 10) / 10});
                }
                world.players.push_back(std::move(player));
            }
        }
    }

    void guides() {
        const std::array authors{"NOX editorial", "Kestrel desk", "Field notes team"};
        // Every fourth quest (0, 4, 8, ...) gets one guide per language. All three share the same
        // author and update time, 1 to 90 days before anchor.
        for (std::size_t i = 0; i < world.quests.size(); i += 4) {
            const auto& quest = world.quests[i];
            const std::int64_t updated = anchor - random.between(1, 90) * 86400;
            const std::string author = authors[random.next() % authors.size()];
            const auto& names = quest.names;
            world.guides.push_back(
                {random.game_id(), quest.id, "en", "Walkthrough: " + names.at("en"),
                 fmt::format("Route, items to bring and the safest order for «{}».",
                             names.at("en")),
                 author, updated});
            world.guides.push_back(
                {random.game_id(), quest.id, "ru", "Прохождение: " + names.at("ru"),
                 fmt::format("Маршрут, нужные предметы и безопасный порядок для «{}».",
                             names.at("ru")),
                 author, updated});
            world.guides.push_back(
                {random.game_id(), quest.id, "zh", "攻略：" + names.at("zh"),
                 fmt::format("「{}」的路线、所需物品和最安全的顺序。", names.at("zh")), author,
                 updated});
        }
    }
};

} // namespace

World generate_sample_world(std::int64_t anchor) {
    // A fixed seed, so the same anchor always yields the same world.
    Generator generator{anchor, SampleRandom(0x6e6f782d776f726cULL), {}};
    generator.world.info = {"nox-sample-world", "0.16.9.40087", anchor};
    // The order matters: items must exist before quests and barters pick from them, and quests
    // must exist before barters and guides refer to them.
    generator.traders_and_maps();
    generator.items();
    generator.quests();
    generator.exchanges();
    generator.prices();
    generator.players();
    generator.guides();
    return std::move(generator.world);
}

// Returns three older snapshots, oldest first, taken 42, 28 and 14 days before anchor. Each is a
// copy of the current world without prices, players or guides.
std::vector<World> sample_world_history(std::int64_t anchor) {
    constexpr std::array versions{"0.16.8.39390", "0.16.9.39721", "0.16.9.40010"};
    const World current = generate_sample_world(anchor);
    std::vector<World> history;
    // age counts down from 3 to 1, so versions[0] goes with the oldest snapshot.
    for (std::size_t age = versions.size(); age >= 1; --age) {
        World world = current;
        world.prices.clear();
        world.players.clear();
        world.guides.clear();
        world.info.game_version = versions[versions.size() - age];
        world.info.generated_at = anchor - static_cast<std::int64_t>(age) * 14 * 86400;
        // Each update added two items and moved some prices and quest rewards.
        world.items.resize(world.items.size() - 2 * age);
        // Each snapshot is seeded with its own age, so its changes are reproducible and
        // independent of the main stream.
        SampleRandom random(age);
        // Each flea price is re-rolled to 80% to 120% of its value with a chance of 5% per step of
        // age: 15% for the oldest snapshot.
        for (auto& item : world.items)
            if (item.flea_price && random.unit() < 0.05 * static_cast<double>(age))
                item.flea_price = std::round(*item.flea_price * (0.8 + random.unit() * 0.4));
        // Three quests per snapshot, starting at index 3·age (9 to 11 for age 3), lose a fifth of
        // their experience in integer arithmetic, so 1500 becomes 1200.
        for (std::size_t quest = age * 3; quest < age * 3 + 3 && quest < world.quests.size();
             ++quest)
            world.quests[quest].experience = world.quests[quest].experience * 4 / 5;
        history.push_back(std::move(world));
    }
    return history;
}

} // namespace nox::service
