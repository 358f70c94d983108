#pragma once
// Shared pieces of the editor tests: a small declaration list, block and entity builders, and a PNG
// writer for materials.

#include "tools/editor/EditorDocument.h"

#include <filesystem>
#include <string>
#include <vector>

namespace editor_test
{
/// Declarations of "thing" (x, y as positions, a colour, a hidden key), "light" and "door".
extern const char* const kDeclarations;

/// kDeclarations parsed (the test fails when they do not parse).
std::vector<SEntityDecl> MakeDeclarations();

/// A block of the given vertices with a material name that names no file.
std::unique_ptr<SEditorBlock> MakeBlock(std::initializer_list<CVec2> vertices, std::wstring material = L"m.mat");

/// An entity of the declaration at the position, with the declared defaults.
std::unique_ptr<SEditorEntity> MakeEntity(const SEntityDecl& decl, CVec2 position);

/// Writes a PNG of the size (one colour) at a path relative to the current directory.
void WritePng(const std::filesystem::path& path, uint32_t width, uint32_t height);

/// Path of a fixture under tests/fixtures/editor/.
std::filesystem::path Fixture(const std::string& name);
} // namespace editor_test
