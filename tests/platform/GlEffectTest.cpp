// The effect-file parser: directives, pass states and malformed files.
#include "platform/GlEffect.h"

#include <gtest/gtest.h>

// The source mixes LF and CRLF line ends: the second technique's sources must still end in a plain
// "\n", as the last check shows.
TEST(GlEffect, ParsesTechniquesWithStatesAndSources)
{
    // A "//" line and a blank line outside any block are accepted, while other stray text is
    // refused by the next test.
    const std::string text = "// a comment\n"
                             "@common\n"
                             "uniform vec4 LightParams;\n"
                             "@technique T20\n"
                             "@blend add\n"
                             "@cull none\n"
                             "@sampler Tex1 point clamp\n"
                             "@vertex\n"
                             "void main() { gl_Position = vec4(inPosition, 1.0); }\n"
                             "@fragment\n"
                             "void main() { outColour = LightParams; }\n"
                             "@end\n"
                             "\n"
                             "@technique T11\r\n"
                             "@vertex\r\n"
                             "void main() { gl_Position = vec4(0.0); }\r\n"
                             "@fragment\r\n"
                             "void main() { }\r\n"
                             "@end\r\n";
    plat::GlEffectSource source;
    std::string error;
    // ASSERT stops the test if parsing fails, and the streamed error shows the parser's own
    // reason.
    ASSERT_TRUE(plat::ParseEffectSource(text, source, &error)) << error;
    EXPECT_EQ(source.common, "uniform vec4 LightParams;\n");
    ASSERT_EQ(source.techniques.size(), 2u);
    const plat::GlEffectTechnique& first = source.techniques[0];
    EXPECT_EQ(first.name, "T20");
    EXPECT_EQ(first.blend, plat::GlBlendState::Add);
    EXPECT_EQ(first.cull, plat::GlCullState::None);
    // "Tex1" fills index 1 of samplers, "point" gives linear false and "clamp" gives Clamp. Index
    // 0, never declared, keeps declared false.
    EXPECT_TRUE(first.samplers[1].declared);
    EXPECT_FALSE(first.samplers[1].linear);
    EXPECT_EQ(first.samplers[1].address, plat::GlAddress::Clamp);
    EXPECT_FALSE(first.samplers[0].declared);
    EXPECT_EQ(first.fragmentSource, "void main() { outColour = LightParams; }\n");
    EXPECT_EQ(source.techniques[1].name, "T11");
    // No @blend line in a technique leaves its blend as Inherit, not the previous technique's Add.
    EXPECT_EQ(source.techniques[1].blend, plat::GlBlendState::Inherit);
    EXPECT_EQ(source.techniques[1].vertexSource, "void main() { gl_Position = vec4(0.0); }\n");
}

// Each case is a file the parser must refuse. Where a reason starts "line N:", it also pins the
// line the error names, counted from 1.
TEST(GlEffect, MalformedFilesAreRefusedWithTheLine)
{
    // Holds both source blocks but no @end, so cases can end a technique early or append more
    // after it.
    const std::string body = "@vertex\nv\n@fragment\nf\n";
    struct Case
    {
        std::string text;
        const char* reason;
    };
    // "@common" is refused even after a complete technique, and an unknown directive is named in
    // the error.
    const Case cases[] = {
        {"stray text\n", "line 1: text outside a source block"},
        {"@technique T20\n" + body, "lacks @end"},
        {"@technique T20\n@vertex\nv\n@end\n", "lacks a @vertex or @fragment block"},
        {"@technique\n", "line 1: @technique needs one name"},
        {"@technique T20\n@technique T30\n", "line 2: @technique inside a technique"},
        {"@end\n", "line 1: @end outside a technique"},
        {"@vertex\n", "line 1: @vertex outside a technique"},
        {"@technique T20\n@blend sometimes\n", "line 2: unknown blend mode sometimes"},
        {"@technique T20\n@sampler Tex9 linear wrap\n", "sampler name must be Tex0..Tex7"},
        {"@technique T20\n@sampler Tex0 linear mirror\n", "unknown address mode mirror"},
        {"@technique T20\n" + body + "@end\n@common\n", "@common must come once, before the techniques"},
        {"@technique T20\n@shine on\n", "unknown or malformed directive @shine"},
    };
    for (const Case& c : cases)
    {
        plat::GlEffectSource source;
        std::string error;
        EXPECT_FALSE(plat::ParseEffectSource(c.text, source, &error)) << c.text;
        // Only a substring of the error must match, so the parser may add more text around the
        // reason.
        EXPECT_NE(error.find(c.reason), std::string::npos) << "got: " << error;
    }
}

TEST(GlEffect, WrappingAddsTheAlphaTestAfterTheEffectsFragment)
{
    const std::string fragment = plat::WrapFragmentSource("", "void main() { outColour = vec4(0.0); }\n");
    // rfind with start 0 can only match at position 0, so this checks that the wrapped source
    // begins with the version line.
    EXPECT_EQ(fragment.rfind("#version 330 core\n", 0), 0u);
    const size_t effectMain = fragment.find("void main() { outColour");
    const size_t alphaTest = fragment.find("if (outColour.a < engineAlphaRef) discard;");
    ASSERT_NE(effectMain, std::string::npos);
    ASSERT_NE(alphaTest, std::string::npos);
    // The discard must come after the effect's own main in the text.
    EXPECT_LT(effectMain, alphaTest);
}
