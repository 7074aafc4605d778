#pragma once

class TRequest;

// The start-up object: creates the one core object and fills the configuration objects from
// the files of the language archive. Created once; lives until the process ends.
class TEngine
{
public:
    TEngine();
    ~TEngine();
    TEngine(const TEngine &) = delete;
    TEngine &operator=(const TEngine &) = delete;

    TRequest *Request = nullptr;

    // Each reads its file from the language archive; a file that is missing there (or lacks
    // its element) fails with EConfigError naming the file and leaves the loaded data alone.
    void LoadTabs();
    void LoadHints();
    void LoadCaptions();
    void LoadMenu();
    // One entry per installed skin under "skin_set": command "skin_set_" + name, caption name.
    void AddSkinMenuItems();
};

// The one start-up object, set at start.
TEngine *Engine();
void SetEngine(TEngine *engine);
