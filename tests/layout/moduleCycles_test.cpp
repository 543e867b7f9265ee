// The modules of each source folder include one another without a cycle. A module is a header
// and its source file taken together ("telescope" is telescope.h with telescope.cpp); module a
// depends on module b when a's header or source includes "<folder>/b.h". A cycle (a depends on
// b, and b, through any number of modules, on a) means that neither can be read, built or
// tested without the other.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Dependencies = std::map<std::string, std::set<std::string>>;

// The modules of a folder and the modules of the same folder each one includes; the include
// prefix is the folder's own name ("survey/telescope.h" for apps/survey).
Dependencies modulesOf(const fs::path& folder) {
    const std::string prefix = "#include \"" + folder.filename().string() + "/";
    Dependencies modules;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const fs::path& file = entry.path();
        if (file.extension() != ".h" && file.extension() != ".cpp") {
            continue;
        }
        const std::string module = file.stem().string();
        std::set<std::string>& includes = modules[module];
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            if (line.compare(0, prefix.size(), prefix) != 0) {
                continue;
            }
            const std::size_t end = line.find(".h\"", prefix.size());
            if (end == std::string::npos) {
                continue;
            }
            const std::string included = line.substr(prefix.size(), end - prefix.size());
            if (included != module) {
                includes.insert(included);
            }
        }
    }
    return modules;
}

// Every cycle found by a depth-first walk, each written "a -> b -> ... -> a" (one cycle per
// edge that leads back into the current path; a folder without cycles gives none).
std::vector<std::string> cyclesOf(const Dependencies& modules) {
    std::vector<std::string> cycles;
    std::map<std::string, int> state;  // 0 unvisited, 1 on the current path, 2 done
    std::vector<std::string> path;
    std::function<void(const std::string&)> walk = [&](const std::string& module) {
        state[module] = 1;
        path.push_back(module);
        const auto found = modules.find(module);
        if (found != modules.end()) {
            for (const std::string& next : found->second) {
                if (state[next] == 1) {
                    std::string cycle;
                    bool inCycle = false;
                    for (const std::string& step : path) {
                        inCycle = inCycle || step == next;
                        if (inCycle) {
                            cycle += step + " -> ";
                        }
                    }
                    cycles.push_back(cycle + next);
                } else if (state[next] == 0) {
                    walk(next);
                }
            }
        }
        path.pop_back();
        state[module] = 2;
    };
    for (const auto& module : modules) {
        if (state[module.first] == 0) {
            walk(module.first);
        }
    }
    return cycles;
}

class ModuleCycles : public ::testing::TestWithParam<const char*> {};

TEST_P(ModuleCycles, NoneInTheFolder) {
    const fs::path folder = fs::path(VELK_SOURCE_DIR) / GetParam();
    const Dependencies modules = modulesOf(folder);
    ASSERT_FALSE(modules.empty()) << folder;
    EXPECT_EQ(cyclesOf(modules), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(LayoutTest, ModuleCycles,
                         ::testing::Values("src/velk", "src/spk", "src/solarSystem",
                                           "src/velkInputOutput", "src/spice", "apps/survey"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// The finder itself, on a folder made for it: a pair of modules that include each other
// through a header and a source file, a longer cycle, and modules that only depend one way.
TEST(ModuleCyclesTest, FinderSeesCyclesThroughHeadersAndSources) {
    const fs::path folder =
        fs::temp_directory_path() / ("moduleCycles." + std::to_string(::getpid())) / "demo";
    fs::create_directories(folder);
    const auto write = [&](const char* name, const std::string& text) {
        std::ofstream(folder / name) << text;
    };
    write("a.h", "#include \"demo/b.h\"\n");
    write("b.h", "");
    write("b.cpp", "#include \"demo/b.h\"\n#include \"demo/a.h\"\n");  // a <-> b
    write("c.cpp", "#include \"demo/d.h\"\n");
    write("d.h", "#include \"demo/e.h\"\n");
    write("e.cpp", "#include \"demo/c.h\"\n");                     // c -> d -> e -> c
    write("f.h", "#include \"demo/a.h\"\n#include <demo/f.h>\n");  // one way only
    const std::vector<std::string> cycles = cyclesOf(modulesOf(folder));
    fs::remove_all(folder.parent_path());
    EXPECT_EQ(cycles, (std::vector<std::string>{"a -> b -> a", "c -> d -> e -> c"}));
}

}  // namespace
