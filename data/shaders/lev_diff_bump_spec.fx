// Level geometry with bump and specular mapping: as shaders/lev_diff_bump.fx, plus a highlight
// where the direct light reflects toward the viewer. The normal map's alpha is the surface's gloss.
// "mat" is the camera's view-projection matrix, "viewpoint" the camera centre (x, y) and the eye's
// height above the level (z), "ambcolor" the level's ambient colour (rgb), which gives no
// highlight; all three are set by the game map before each frame.
@common
uniform mat4 mat;
uniform vec4 viewpoint;
uniform vec4 ambcolor;

// The normal of a normal-map texel; flat when no second texture is bound (it samples black).
vec3 LevelNormal(vec4 texel)
{
    if (texel.r + texel.g + texel.b < 0.01)
    {
        return vec3(0.0, 0.0, 1.0);
    }
    return normalize(texel.rgb * 2.0 - 1.0);
}

// The gloss of a normal-map texel; none without a second texture.
float LevelGloss(vec4 texel)
{
    return texel.r + texel.g + texel.b < 0.01 ? 0.0 : texel.a;
}

// How much of the direct light a bumped surface receives against a flat one (0 to 2), faded out
// where the lightmap holds no direction.
float BumpFactor(vec3 normal, vec3 lightVector)
{
    float strength = clamp(length(lightVector), 0.0, 1.0);
    if (strength < 0.02)
    {
        return 1.0;
    }
    vec3 toLight = normalize(lightVector);
    float bumped = clamp(max(dot(normal, toLight), 0.0) / max(toLight.z, 0.25), 0.0, 2.0);
    return mix(1.0, bumped, strength);
}
@technique T20
@blend alpha
@sampler Tex0 linear wrap
@sampler Tex1 linear clamp
@sampler Tex2 linear wrap
@sampler Tex3 linear clamp
@vertex
out vec2 vTex;
out vec2 vLightmap;
out vec2 vWorld;
void main()
{
    gl_Position = mat * vec4(inPosition, 1.0);
    vTex = inTex0;
    vLightmap = inTex1;
    vWorld = inPosition.xy;
}
@fragment
uniform sampler2D Tex0;
uniform sampler2D Tex1;
uniform sampler2D Tex2;
uniform sampler2D Tex3;
in vec2 vTex;
in vec2 vLightmap;
in vec2 vWorld;
void main()
{
    vec4 surface = texture(Tex0, vTex);
    vec3 light = texture(Tex1, vLightmap).rgb;
    vec3 lightVector = texture(Tex3, vLightmap).rgb * 2.0 - 1.0;
    vec4 normalTexel = texture(Tex2, vTex);
    vec3 normal = LevelNormal(normalTexel);
    vec3 colour = surface.rgb * light * BumpFactor(normal, lightVector);

    float strength = clamp(length(lightVector), 0.0, 1.0);
    if (strength >= 0.02)
    {
        vec3 toLight = normalize(lightVector);
        vec3 toEye = normalize(vec3(viewpoint.x - vWorld.x, viewpoint.y - vWorld.y, max(viewpoint.z, 1.0)));
        float highlight = pow(max(dot(normal, normalize(toLight + toEye)), 0.0), 24.0);
        vec3 direct = max(light - ambcolor.rgb, vec3(0.0));
        colour += direct * highlight * LevelGloss(normalTexel) * strength * 0.75;
    }
    outColour = vec4(colour, surface.a);
}
@end
