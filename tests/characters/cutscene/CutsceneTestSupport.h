#pragma once
// What the cutscene tests share: the characters' scene (a physics world with a floor, the entity
// manager, the fixed step) with the disk as file source, an input service whose key states the test
// sets, every message box captured, and cutscenes made from script text.

#include "characters/actors/CsChar.h"
#include "characters/cutscene/Cutscene.h"
#include "core/app/FileSystem.h"
#include "core/input/Input.h"
#include "platform/MessageBox.h"
#include "tests/characters/actors/ActorTestSupport.h"
#include "tests/support/TestSupport.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace cutscene_test
{
/// Every message box as "<icon>|<caption>|<text>" ("none" or "error"); each is answered OK.
class CBoxCapture
{
public:
    CBoxCapture()
    {
        plat::SetMessageBoxHook(
            [this](const plat::MessageBoxRequest& request)
            {
                const wchar_t* icon = request.icon == plat::MessageIcon::Error ? L"error" : L"none";
                boxes.push_back(std::wstring(icon) + L"|" + request.caption + L"|" + request.text);
                return plat::MessageAnswer::Ok;
            });
    }

    ~CBoxCapture() { plat::SetMessageBoxHook({}); }

    CBoxCapture(const CBoxCapture&) = delete;
    CBoxCapture& operator=(const CBoxCapture&) = delete;

    std::vector<std::wstring> boxes;
};

/// The input service with the key states of the last update under the test's control.
class CTestInput : public CInput
{
public:
    CTestInput() : CInput(0) {}

    bool AnyKeyPressed() const override
    {
        for (const auto& [code, state] : states)
        {
            if (state == 1)
            {
                return true;
            }
        }
        return false;
    }

    int GetKeyState(int code) const override
    {
        const auto it = states.find(code);
        return it == states.end() ? 0 : it->second;
    }

    void SetVirtualCursor(CVec2 point) override { cursor = point; }

    CVec2 GetVirtualCursor() const override { return cursor; }

    std::map<int, int> states;
    CVec2 cursor{0.0f, 0.0f};
};

/// A floor whose top is at 15 m (300 pixels), the disk as file source, the test input, and boxes
/// captured, for the lifetime of the scene.
class CCutsceneScene : public actor_test::CActorScene
{
public:
    CCutsceneScene()
    {
        m_files.AddSource(std::make_unique<CDiskFileSource>());
        g_FileSystem = &m_files;
        m_savedInput = g_Input;
        g_Input = &input;
        AddBox(-100.0f, 15.0f, 100.0f, 16.0f);
    }

    ~CCutsceneScene()
    {
        manager.Clear();
        g_Input = m_savedInput;
        g_FileSystem = nullptr;
    }

    /// A civilian standing on the floor at x pixels, its model built.
    CHCsChar* AddCivilian(const char* name, float x)
    {
        EntityParamMap params{{"name", name}, {"x", std::to_string(x)}, {"y", "268"}};
        auto* civilian = static_cast<CHCsChar*>(manager.Create("cschar", &params));
        civilian->BuildChar();
        return civilian;
    }

    /// Writes the script to maps/<file> and creates a cutscene named "cs" for it.
    CCutscene* AddCutscene(const std::string& script, const std::string& file = "cs.csc", const char* name = "cs")
    {
        testing_support::WriteFileText("maps/" + file, script);
        EntityParamMap params{{"name", name}, {"csfile", "maps/" + file}};
        return static_cast<CCutscene*>(manager.Create("cutscene", &params));
    }

    /// Fixed steps: the entities' update pass, then the physics world.
    void Step(int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            manager.Update();
            StepWorld();
        }
    }

    CTestInput input;
    CBoxCapture capture;

private:
    CFileSystem m_files;
    CInput* m_savedInput = nullptr;
};

/// The texts of the cutscene's speech, in order.
inline std::vector<std::string> SpeechTexts(const CCutscene& cutscene)
{
    std::vector<std::string> texts;
    for (const SCutsceneSpeech& speech : cutscene.GetSpeech())
    {
        texts.push_back(speech.text);
    }
    return texts;
}
} // namespace cutscene_test
