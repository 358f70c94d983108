// The editor's compile command: the map compiler runs on a worker while the editor shows its progress
// panel over the last frame; a compile that wrote nothing is shown.
#include "core/gui/Gui.h"
#include "core/gui/GuiDialogs.h"
#include "platform/MessageBox.h"
#include "platform/StringUtil.h"
#include "tools/compiler/MapCompileJob.h"
#include "tools/editor/EditorDocument.h"

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

namespace
{
// The longest wait of each panel callback on the compile, so the panel redraws about ten times a
// second.
constexpr auto kPanelInterval = std::chrono::milliseconds(100);
} // namespace

bool CEditorDocument::CompileMap(const std::wstring& path, bool lowQuality, bool ambientOcclusion)
{
    CMapCompileJob job(Map(), m_textureCache, path, SCompileSettings{lowQuality, ambientOcclusion, m_compileThreads},
                       m_sourceLeftOut, m_sourceFileName);
    ECompileResult result = ECompileResult::WriteFailed;
    if (g_Gui)
    {
        // The task holds job by reference, so job must outlive the worker; the join below provides
        // this.
        std::packaged_task<ECompileResult()> task([&job] { return job.Run(); });
        std::future<ECompileResult> outcome = task.get_future();
        std::thread worker(std::move(task));
        SProgressPanelView view;
        view.title = L"Compiling " + std::filesystem::path(path).filename().wstring();
        view.stage = CompileStageName(ECompileStage::Gather);
        g_Gui->RunProgressPanel(view,
                                [&](SProgressPanelView& shown)
                                {
                                    // Stage and fraction are read after the wait, so the last
                                    // call, the one that returns true, shows the state the compile
                                    // ended in.
                                    const bool done = outcome.wait_for(kPanelInterval) == std::future_status::ready;
                                    shown.stage = CompileStageName(job.Progress().Stage());
                                    shown.fraction = job.Progress().Fraction();
                                    return done;
                                });
        // The worker is joined before get, before job's warnings are read and before job goes out
        // of scope.
        worker.join();
        result = outcome.get();
    }
    else
    {
        // Without a GUI the compile runs on this thread and no progress is shown.
        result = job.Run();
    }
    // Any result other than Written gives the error box and false, and warnings are not shown
    // then.
    if (result != ECompileResult::Written)
    {
        plat::ShowMessageBox(CompileFailureText(result, path), L"Compile map", plat::MessageIcon::Error);
        return false;
    }
    const std::vector<std::string>& warnings = job.Warnings();
    if (!warnings.empty())
    {
        std::vector<std::wstring> lines;
        for (const std::string& warning : warnings)
        {
            lines.push_back(NarrowToWide(warning));
        }
        // One warning reads "with 1 warning:" and three read "with 3 warnings:"; ListForMessage
        // shows at most 12 of them.
        plat::ShowMessageBox(L"The map was compiled with " + std::to_wstring(warnings.size()) +
                                 (warnings.size() == 1 ? L" warning:\n" : L" warnings:\n") + ListForMessage(lines),
                             L"Compile map", plat::MessageIcon::Warning);
    }
    return true;
}
