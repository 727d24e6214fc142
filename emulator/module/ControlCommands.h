#ifndef EMULATOR_MODULE_CONTROLCOMMANDS_H
#define EMULATOR_MODULE_CONTROLCOMMANDS_H

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace emu {

class ModuleEmulator;

// The text commands that drive an emulated module from outside: one line in,
// one line out ("ok ..." or "error ..."). Later command families add verbs.
class ControlCommands {
  public:
    using Verb = std::function<std::string(const std::vector<std::string>& args)>;

    explicit ControlCommands(ModuleEmulator& module);

    std::string execute(const std::string& line);
    void addVerb(const std::string& name, Verb verb);

    // A verb's decimal argument of at most `limit`; false for anything else.
    static bool parseNumber(const std::string& text, unsigned long limit, unsigned& value);

  private:
    void addModuleVerbs(ModuleEmulator& module);

    std::mutex m_mutex;
    std::map<std::string, Verb> m_verbs;
};

}  // namespace emu

#endif
