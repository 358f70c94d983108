// Level geometry with bump mapping: the surface texture (stage 0) times the colour lightmap
// (stage 1), shaded by the block's normal map (second texture, stage 2) against the light-vector
// lightmap (stage 3).
// "mat" is the camera's view-projection matrix, set by the game map before each frame.
// Light-vector texels hold 0.5 v + 0.5 of the weighted direction toward the lights; normal-map
// texels hold 0.5 n + 0.5. Both are in world axes: x right, y down, z toward the viewer. Where the
// light vector is short (ambient light only) the surface is drawn flat.
@common
uniform mat4 mat;

// The normal of a normal-map texel; flat when no second texture is bound (it samples black).
vec3 LevelNormal(vec4 texel)
{
    if (texel.r + texel.g + texel.b < 0.01)
    {
        return vec3(0.0, 0.0, 1.0);
    }
    return normalize(texel.rgb * 2.0 - 1.0);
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
void main()
{
    gl_Position = mat * vec4(inPosition, 1.0);
    vTex = inTex0;
    vLightmap = inTex1;
}
@fragment
uniform sampler2D Tex0;
uniform sampler2D Tex1;
uniform sampler2D Tex2;
uniform sampler2D Tex3;
in vec2 vTex;
in vec2 vLightmap;
void main()
{
    vec4 surface = texture(Tex0, vTex);
    vec3 light = texture(Tex1, vLightmap).rgb;
    vec3 lightVector = texture(Tex3, vLightmap).rgb * 2.0 - 1.0;
    vec3 normal = LevelNormal(texture(Tex2, vTex));
    outColour = vec4(surface.rgb * light * BumpFactor(normal, lightVector), surface.a);
}
@end
