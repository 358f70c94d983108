// Level geometry with world shaders off: the surface texture (stage 0) times the colour lightmap
// (stage 1). Level vertices carry the surface coordinate (inTex0) and the lightmap coordinate
// (inTex1); the transform is the current camera's.
@technique T20
@blend alpha
@sampler Tex0 linear wrap
@sampler Tex1 linear clamp
@vertex
out vec2 vTex;
out vec2 vLightmap;
void main()
{
    gl_Position = engineTransform * vec4(inPosition, 1.0);
    vTex = inTex0;
    vLightmap = inTex1;
}
@fragment
uniform sampler2D Tex0;
uniform sampler2D Tex1;
in vec2 vTex;
in vec2 vLightmap;
void main()
{
    vec4 surface = texture(Tex0, vTex);
    vec3 light = texture(Tex1, vLightmap).rgb;
    outColour = vec4(surface.rgb * light, surface.a);
}
@end
