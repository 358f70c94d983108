#pragma once
// A scratch game folder for the editor benchmarks: made fresh in the temporary folder and the current
// directory while it lives; the previous directory comes back and the folder goes at the end.

#include <filesystem>
#include <string>
#include <unistd.h>

class CScratchFolder
{
public:
    explicit CScratchFolder(const std::string& prefix)
    {
        m_previous = std::filesystem::current_path();
        m_path = std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()));
        std::filesystem::create_directories(m_path);
        std::filesystem::current_path(m_path);
    }

    ~CScratchFolder()
    {
        std::filesystem::current_path(m_previous);
        std::filesystem::remove_all(m_path);
    }

    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;

private:
    std::filesystem::path m_path;
    std::filesystem::path m_previous;
};
