/*
 * Tests for how the level editor reads its two data files: the entity declaration list and the
 * light data names. ParseDeclarations turns "GMED" text into SEntityDecl records with typed,
 * quoted-default properties, and FindDeclaration looks them up by name. ParseLightData fills a
 * table that GetLightDataName reads by group and entry, and the Is*LightEntity helpers match
 * entities by their declaration's name. CEditorDocument loads both files from editor/ under the
 * current folder. The last two tests check the shipped files against the registered entity types
 * and against each other.
 */
#include "core/entity/EntityType.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/editor/EditorTestSupport.h"
#include "tools/editor/EditorDocument.h"
#include "tools/editor/EntityDecl.h"
#include "tools/editor/LightData.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace
{
// Only the exact lowercase keywords give a nonzero kind; a change of case, a trailing space,
// another spelling or the empty string gives 0.
TEST(EdPropKindFromName, ExactKeywordsOnly)
{
    const std::pair<const char*, int32_t> cases[] = {
        {"text", 1},    {"text_l", 2}, {"xpos", 4},   {"ypos", 5}, {"float", 1}, {"color", 6},
        {"locpath", 3}, {"Text", 0},   {"colour", 0}, {"", 0},     {"text ", 0},
    };
    for (const auto& [keyword, kind] : cases)
    {
        EXPECT_EQ(EdPropKindFromName(keyword), kind) << keyword;
    }
}

TEST(ParseDeclarations, ReadsNamesSizesIconsAndQuotedDefaults)
{
    const std::string name40(40, 'n');
    // Tokens may be split by spaces, tabs, CRLF or LF, and one declaration may run over several
    // lines. "1e1" parses as a half width of 10, and the icon "null" leaves the icon path empty.
    const std::string text = "GMED\n"
                             "door 10 20.5 editor/icons/door.png 3\n"
                             "  target \"open the door\" text\n"
                             "  empty \"\" locpath\n"
                             "  odd \"1\" nokind\n"
                             "\t" +
                             name40 +
                             "\r\n1e1 5 null 0\r\n"
                             "door 1 1 null 1 target\n\"second\"\ntext_l\n";
    std::vector<SEntityDecl> decls;
    std::string error;
    ASSERT_TRUE(ParseDeclarations(text, decls, error)) << error;
    ASSERT_EQ(decls.size(), 3u);
    EXPECT_EQ(decls[0].Name(), "door");
    EXPECT_EQ(decls[0].halfWidth, 10.0f);
    EXPECT_EQ(decls[0].halfHeight, 20.5f);
    EXPECT_EQ(decls[0].iconPath, L"editor/icons/door.png");
    ASSERT_EQ(decls[0].properties.size(), 3u);
    EXPECT_EQ(decls[0].properties[0].defaultValue, "open the door");
    EXPECT_EQ(decls[0].properties[0].kind, kEdPropText);
    EXPECT_EQ(decls[0].properties[1].defaultValue, "");
    EXPECT_EQ(decls[0].properties[1].kind, kEdPropPath);
    EXPECT_EQ(decls[0].properties[2].kind, kEdPropHidden);
    // A 40-character name keeps only its first 31 characters.
    EXPECT_EQ(decls[1].Name(), name40.substr(0, 31));
    EXPECT_EQ(decls[1].halfWidth, 10.0f);
    EXPECT_TRUE(decls[1].iconPath.empty());
    EXPECT_EQ(decls[2].properties[0].defaultValue, "second");
    // A property whose kind word is unknown, such as "nokind", is kept as hidden rather than
    // refused.
    EXPECT_EQ(decls[2].properties[0].kind, kEdPropLabel);
    // Two declarations of one name: both listed, the first one types entities.
    EXPECT_EQ(FindDeclaration(decls, "door"), &decls[0]);
    EXPECT_EQ(FindDeclaration(decls, "doo"), nullptr);
}

TEST(ParseDeclarations, RefusesAListThatWouldLoadHalf)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool accepted;
        size_t count;
    };

    // A header passes if it begins with "GMED". Each failing case breaks only one thing, so the
    // whole list must be refused for any single fault rather than keeping the declarations read
    // before it.
    const Case cases[] = {
        {"only GMED", "GMED", true, 0},
        {"GMED with more letters", "GMEDv2\n", true, 0},
        {"map source instead", "GMEF\nthing 1 1 null 0\n", false, 0},
        {"empty file", "", false, 0},
        {"bad half width", "GMED\nthing wide 1 null 0\n", false, 0},
        {"half size not finite", "GMED\nthing nan 1 null 0\n", false, 0},
        {"property count of 4e9", "GMED\nthing 1 1 null 4000000000\n", false, 0},
        {"property count above 256", "GMED\nthing 1 1 null 257\n", false, 0},
        {"negative property count", "GMED\nthing 1 1 null -1\n", false, 0},
        {"cut after the name", "GMED\nthing", false, 0},
        {"cut inside a property", "GMED\nok 1 1 null 0\nthing 1 1 null 1\n key \"value", false, 0},
        {"no kind", "GMED\nthing 1 1 null 1\n key \"value\"", false, 0},
        {"no opening quote", "GMED\nthing 1 1 null 1\n key value text\n", false, 0},
        {"'#' in a default", "GMED\nthing 1 1 null 1\n key \"a#b\" text\n", false, 0},
        {"line break in a default", "GMED\nthing 1 1 null 1\n key \"a\nb\" text\n", false, 0},
        {"zero byte in a name", std::string("GMED\nth\0ing 1 1 null 0\n", 23), false, 0},
        {"two good declarations", "GMED a 1 1 null 0 b 2 2 null 1 k \"v\" float", true, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The vector starts with three entries, so the size check proves that a parse replaces the
        // list (count entries on success) and empties it on failure, and never appends.
        std::vector<SEntityDecl> decls(3);
        std::string error;
        EXPECT_EQ(ParseDeclarations(c.text, decls, error), c.accepted) << error;
        EXPECT_EQ(decls.size(), c.accepted ? c.count : 0u);
        // The error text is set exactly when the parse fails.
        EXPECT_EQ(error.empty(), c.accepted);
    }
    // A default longer than 1023 characters is cut, the rest up to its quote skipped.
    std::vector<SEntityDecl> decls;
    std::string error;
    // 1500 'v's make a default longer than the 1023-character cap. Reading "w" as the second
    // default shows the parser skipped past the rest of the first default up to its closing quote.
    ASSERT_TRUE(
        ParseDeclarations("GMED t 1 1 null 2 a \"" + std::string(1500, 'v') + "\" text b \"w\" text", decls, error));
    EXPECT_EQ(decls[0].properties[0].defaultValue.size(), 1023u);
    EXPECT_EQ(decls[0].properties[1].defaultValue, "w");
    // 1025 declarations of the form t0 to t1024, one more than the 1024 the parser accepts.
    const std::string many = "GMED\n" + []
    {
        std::string list;
        for (int i = 0; i < 1025; ++i)
        {
            list += "t" + std::to_string(i) + " 1 1 null 0\n";
        }
        return list;
    }();
    EXPECT_FALSE(ParseDeclarations(many, decls, error)) << "more than 1024 declarations";
}

// The light data is read as 27 tokens: three groups (ambient, point, directional) of nine entries
// each. The type is the first entry of a group and the color the sixth, and tokens after the 27th
// are ignored.
TEST(ParseLightData, TakesTwentySevenTokensCutTo31Characters)
{
    ParseLightData("amb a b c d col e f g  pt x y r s c dx dy n " + std::string(40, 'L') +
                   " x2 y2 r2 s2 c2 dx2 dy2 n2 extra tokens");
    EXPECT_EQ(GetLightDataName(kLightGroupAmbient, kLightDataType), "amb");
    EXPECT_EQ(GetLightDataName(kLightGroupAmbient, kLightDataColor), "col");
    EXPECT_EQ(GetLightDataName(kLightGroupPoint, kLightDataName), "n");
    EXPECT_EQ(GetLightDataName(kLightGroupDirectional, kLightDataType), std::string(31, 'L'));
    EXPECT_EQ(GetLightDataName(kLightGroupDirectional, kLightDataName), "n2");

    // Fewer tokens leave the later entries empty.
    ParseLightData("amb a b c d col e f g light x y r s c dx dy n z");
    // These 19 tokens fill the ambient and point groups and only the type of the directional
    // group.
    EXPECT_EQ(GetLightDataName(kLightGroupPoint, kLightDataType), "light");
    EXPECT_EQ(GetLightDataName(kLightGroupDirectional, kLightDataType), "z");
    EXPECT_EQ(GetLightDataName(kLightGroupDirectional, kLightDataX), "");
    EXPECT_EQ(GetLightDataName(kLightGroupDirectional, kLightDataName), "");
    // A group number outside the three groups gives an empty name.
    EXPECT_EQ(GetLightDataName(3, 0), "");

    // Light entities by their declaration's name.
    const auto decls = editor_test::MakeDeclarations();
    SEditorEntity light;
    light.decl = &decls[1];
    SEditorEntity thing;
    thing.decl = &decls[0];
    SEditorEntity untyped;
    // The second entry of MakeDeclarations is a point light. An entity with no declaration, or a
    // null pointer, matches no light type.
    EXPECT_TRUE(IsPointLightEntity(&light));
    EXPECT_FALSE(IsAmbientLightEntity(&light));
    EXPECT_FALSE(IsDirectionalLightEntity(&light));
    EXPECT_FALSE(IsPointLightEntity(&thing));
    EXPECT_FALSE(IsPointLightEntity(&untyped));
    EXPECT_FALSE(IsPointLightEntity(nullptr));
}

// The document reads editor/edlist.ged and editor/lightdata.gld relative to the current folder,
// which the temporary folder provides, and reports false while a file is missing.
TEST(CEditorDocument, DeclarationFilesLoadFromTheGameFolder)
{
    testing_support::ScopedTempDir dir;
    CEditorDocument doc;
    EXPECT_FALSE(doc.LoadDeclarations(doc.m_declarations)) << "no file";
    EXPECT_FALSE(doc.LoadLightData()) << "no file";
    testing_support::WriteFileText("editor/edlist.ged", editor_test::kDeclarations);
    testing_support::WriteFileText("editor/lightdata.gld", "a b c");
    EXPECT_TRUE(doc.LoadDeclarations(doc.m_declarations));
    EXPECT_EQ(doc.m_declarations.size(), 3u);
    EXPECT_TRUE(doc.LoadLightData());
    EXPECT_EQ(GetLightDataName(kLightGroupAmbient, kLightDataX), "b");

    // Reloaded with a list that no longer declares "door": such entities go, the others follow.
    doc.m_entities.push_back(editor_test::MakeEntity(doc.m_declarations[2], {0, 0}));
    // One entity uses the third declaration and the other uses the first, "thing". After the
    // reload only the "thing" entity is left, and its decl pointer has moved to the new list's
    // first entry.
    doc.m_entities.push_back(editor_test::MakeEntity(doc.m_declarations[0], {0, 0}));
    testing_support::WriteFileText("editor/edlist.ged", "GMED thing 4 4 null 0 extra 1 1 null 0");
    EXPECT_TRUE(doc.LoadDeclarations(doc.m_declarations));
    ASSERT_EQ(doc.m_entities.size(), 1u);
    EXPECT_EQ(doc.m_entities[0]->decl, &doc.m_declarations[0]);

    testing_support::WriteFileText("editor/edlist.ged", "GMED thing 4 4 null 1 k");
    // The last property has a key but no quoted default, so the parse fails and the document keeps
    // no declarations at all.
    EXPECT_FALSE(doc.LoadDeclarations(doc.m_declarations));
    EXPECT_TRUE(doc.m_declarations.empty());
}

// The shipped declaration list against the registered entity types. Types that later work builds are
// listed here; whoever registers one removes it, so the list ends empty.
const std::set<std::string> kTypesNotYetBuilt = {
};
// Baked into the lightmap by the map compiler: no entity of it exists in a level.
const std::set<std::string> kEditorOnlyTypes = {"light_ambient"};

// Parses the declaration list shipped in the data folder, recording a failure and returning an
// empty list if it does not parse.
std::vector<SEntityDecl> ShippedDeclarations()
{
    std::vector<SEntityDecl> decls;
    std::string error;
    EXPECT_TRUE(ParseDeclarations(testing_support::ReadFileText(testing_support::DataDir() / "editor/edlist.ged"),
                                  decls, error))
        << error;
    return decls;
}

// Each declared name may appear once. Editor-only and not-yet-built names must have no registered
// entity type, and every other name must have one.
TEST(ShippedDeclarations, DeclareTheRegisteredTypesOfAMap)
{
    const auto decls = ShippedDeclarations();
    ASSERT_FALSE(decls.empty());
    std::set<std::string> declared;
    for (const SEntityDecl& decl : decls)
    {
        const std::string name(decl.Name());
        EXPECT_TRUE(declared.insert(name).second) << "declared twice: " << name;
        if (kEditorOnlyTypes.count(name))
        {
            EXPECT_EQ(FindEntityType(name.c_str()), nullptr) << name;
        }
        else if (kTypesNotYetBuilt.count(name))
        {
            EXPECT_EQ(FindEntityType(name.c_str()), nullptr)
                << name << " is registered now: remove it from kTypesNotYetBuilt";
        }
        else
        {
            EXPECT_NE(FindEntityType(name.c_str()), nullptr) << name << " is declared but not registered";
        }
        EXPECT_GT(decl.halfWidth, 0.0f) << name;
        EXPECT_GT(decl.halfHeight, 0.0f) << name;
        // Icons follow one fixed path, editor/icons/<name>.png, and that file must exist in the
        // data folder.
        EXPECT_EQ(decl.iconPath, L"editor/icons/" + std::wstring(name.begin(), name.end()) + L".png");
        EXPECT_TRUE(std::filesystem::is_regular_file(testing_support::DataDir() / ("editor/icons/" + name + ".png")))
            << name;
        std::set<std::string> keys;
        for (const SEntityDeclProp& prop : decl.properties)
        {
            EXPECT_TRUE(keys.insert(prop.name).second) << name << "." << prop.name;
            // Shipped properties are never hidden, never repeat a key, and never begin with "__".
            EXPECT_NE(prop.kind, kEdPropHidden) << name << "." << prop.name;
            EXPECT_FALSE(prop.name.starts_with("__")) << name;
        }
    }
    for (const std::string& name : kTypesNotYetBuilt)
    {
        // Names in either set must still be declared, so neither set can hold a stale name.
        EXPECT_TRUE(declared.count(name)) << name;
    }
    for (const std::string& name : kEditorOnlyTypes)
    {
        EXPECT_TRUE(declared.count(name)) << name;
    }
}

TEST(ShippedDeclarations, LightDataNamesDeclaredLightTypesAndTheirKeys)
{
    const auto decls = ShippedDeclarations();
    ParseLightData(testing_support::ReadFileText(testing_support::DataDir() / "editor/lightdata.gld"));
    // For each group, the light data entries the shipped declaration must have as property keys.
    const std::pair<int, std::vector<int>> groups[] = {
        {kLightGroupAmbient, {kLightDataColor}},
        {kLightGroupPoint,
         {kLightDataX, kLightDataY, kLightDataRadius, kLightDataSize, kLightDataColor, kLightDataDirX, kLightDataDirY,
          kLightDataName}},
        {kLightGroupDirectional,
         {kLightDataX, kLightDataY, kLightDataRadius, kLightDataSize, kLightDataColor, kLightDataDirX, kLightDataDirY,
          kLightDataName}},
    };
    const char* expectedTypes[] = {"light_ambient", "light", "light_dir"};
    for (const auto& [group, entries] : groups)
    {
        const std::string_view type = GetLightDataName(group, kLightDataType);
        // expectedTypes is indexed by the group's value, so the three groups are taken to be
        // numbered 0, 1 and 2 in that order.
        EXPECT_EQ(type, expectedTypes[group]);
        const SEntityDecl* decl = FindDeclaration(decls, type);
        ASSERT_NE(decl, nullptr) << type;
        for (const int entry : entries)
        {
            const std::string_view key = GetLightDataName(group, entry);
            const auto found = std::find_if(decl->properties.begin(), decl->properties.end(),
                                            [&](const SEntityDeclProp& p) { return p.name == key; });
            ASSERT_NE(found, decl->properties.end()) << type << " lacks " << key;
            // X and Y must be position kinds and the color must be a color kind; every other
            // checked entry, including the name, must be plain text.
            const int32_t kind = entry == kLightDataX       ? kEdPropXPos
                                 : entry == kLightDataY     ? kEdPropYPos
                                 : entry == kLightDataColor ? kEdPropColor
                                                            : kEdPropText;
            EXPECT_EQ(found->kind, kind) << type << "." << key;
        }
    }
}
} // namespace
