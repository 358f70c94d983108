// The default effect: what fixed-function drawing does, as an effect. Stage 0's texture times the
// vertex colour, transformed by the current camera. A starting point for new effects.
@technique T20
@vertex
out vec4 vDiffuse;
out vec2 vTex;
void main()
{
    gl_Position = engineTransform * vec4(inPosition, 1.0);
    vDiffuse = inDiffuse;
    vTex = inTex0;
}
@fragment
uniform sampler2D Tex0;
in vec4 vDiffuse;
in vec2 vTex;
void main()
{
    outColour = texture(Tex0, vTex) * vDiffuse;
}
@end
