/*
 * Builds the small fixtures the editor tests share without running the editor: a declaration list
 * parsed from inline text, blocks and entities made directly, one-colour PNG files and paths to
 * checked-in fixtures. An entity built here keeps a pointer to the declaration it came from, so
 * the vector holding that declaration must outlive the entity and must not be reallocated while
 * the entity is used.
 */
#include "tests/tools/editor/EditorTestSupport.h"

#include "platform/Png.h"

#include <gtest/gtest.h>

#include <fstream>

namespace editor_test
{
const char* const kDeclarations = R"(GMED
thing 16 16 null 4
    x "0" xpos
    y "0" ypos
    tint "-1" color
    secret "s" hidden
light 8 8 null 3
    x "0" xpos
    y "0" ypos
    name "" text
door 10 20 null 1
    target "open door" text
)";

std::vector<SEntityDecl> MakeDeclarations()
{
    std::vector<SEntityDecl> declarations;
    std::string error;
    // A parse failure fails the test but still returns whatever was parsed.
    EXPECT_TRUE(ParseDeclarations(kDeclarations, declarations, error)) << error;
    return declarations;
}

std::unique_ptr<SEditorBlock> MakeBlock(std::initializer_list<CVec2> vertices, std::wstring material)
{
    auto block = std::make_unique<SEditorBlock>();
    block->material = std::move(material);
    for (const CVec2& v : vertices)
    {
        block->vertices[block->vertexCount++] = v;
    }
    return block;
}

std::unique_ptr<SEditorEntity> MakeEntity(const SEntityDecl& decl, CVec2 position)
{
    auto entity = std::make_unique<SEditorEntity>();
    entity->type.assign(decl.Name());
    entity->decl = &decl;
    for (const SEntityDeclProp& prop : decl.properties)
    {
        // Every declared property starts at its default text; SetPosition runs after, so the
        // position values it writes are not overwritten by the defaults.
        entity->params[prop.name] = prop.defaultValue;
    }
    entity->SetPosition(position);
    return entity;
}

void WritePng(const std::filesystem::path& path, uint32_t width, uint32_t height)
{
    // Every byte is 0x80, alpha included, so the picture is one half-transparent grey.
    std::vector<uint8_t> bgra(static_cast<size_t>(width) * height * 4, 0x80);
    std::vector<uint8_t> png;
    ASSERT_TRUE(plat::EncodePng(width, height, bgra.data(), png));
    if (path.has_parent_path())
    {
        // Parent folders are created so a nested path can be written into an empty scratch folder.
        std::filesystem::create_directories(path.parent_path());
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

std::filesystem::path Fixture(const std::string& name)
{
    // Resolved against the source tree, not the scratch folder.
    return std::filesystem::path(ENGINE_SOURCE_DIR) / "tests/fixtures/editor" / name;
}
} // namespace editor_test
