// The GL state the UI's drawing saves and puts back each frame (the scissor
// box and the blend settings), kept on the page's side. Asking WebGL for
// them is a round trip to the browser's GPU process that waits until it has
// done everything sent before (the last frame's picture included), so the
// page's frame could not start on its own work while the last one was still
// being drawn. Every value the game sets goes through these calls, so the
// page knows them; what was never set is asked for once. Linked with
// --js-library, in place of the runtime's own versions of these calls.
mergeInto(LibraryManager.library, {
  $webglState: {
    scissor: null,   // x, y, width, height
    blendFunc: null, // source and destination, colour then alpha
    blendEq: null,   // colour, alpha
    // The cached values of a GL state query, or null when it is not one of them.
    lookup: function (name) {
      var s = webglState;
      switch (name) {
        case 0x0C10: /* GL_SCISSOR_BOX */
          if (!s.scissor) s.scissor = Array.from(GLctx.getParameter(name));
          return s.scissor;
        case 0x80C9: /* GL_BLEND_SRC_RGB */ case 0x80C8: /* GL_BLEND_DST_RGB */
        case 0x80CB: /* GL_BLEND_SRC_ALPHA */ case 0x80CA: /* GL_BLEND_DST_ALPHA */
          if (!s.blendFunc) s.blendFunc = [0x80C9, 0x80C8, 0x80CB, 0x80CA].map(function (n) { return GLctx.getParameter(n); });
          return [s.blendFunc[{0x80C9: 0, 0x80C8: 1, 0x80CB: 2, 0x80CA: 3}[name]]];
        case 0x8009: /* GL_BLEND_EQUATION_RGB */ case 0x883D: /* GL_BLEND_EQUATION_ALPHA */
          if (!s.blendEq) s.blendEq = [GLctx.getParameter(0x8009), GLctx.getParameter(0x883D)];
          return [s.blendEq[name == 0x8009 ? 0 : 1]];
      }
      return null;
    }
  },

  glScissor__deps: ['$webglState'],
  glScissor__sig: 'viiii',
  glScissor: function (x, y, width, height) {
    webglState.scissor = [x, y, width, height];
    GLctx.scissor(x, y, width, height);
  },

  glBlendFunc__deps: ['$webglState'],
  glBlendFunc__sig: 'vii',
  glBlendFunc: function (src, dst) {
    webglState.blendFunc = [src, dst, src, dst];
    GLctx.blendFunc(src, dst);
  },

  glBlendFuncSeparate__deps: ['$webglState'],
  glBlendFuncSeparate__sig: 'viiii',
  glBlendFuncSeparate: function (srcRgb, dstRgb, srcAlpha, dstAlpha) {
    webglState.blendFunc = [srcRgb, dstRgb, srcAlpha, dstAlpha];
    GLctx.blendFuncSeparate(srcRgb, dstRgb, srcAlpha, dstAlpha);
  },

  glBlendEquation__deps: ['$webglState'],
  glBlendEquation__sig: 'vi',
  glBlendEquation: function (mode) {
    webglState.blendEq = [mode, mode];
    GLctx.blendEquation(mode);
  },

  glBlendEquationSeparate__deps: ['$webglState'],
  glBlendEquationSeparate__sig: 'vii',
  glBlendEquationSeparate: function (rgb, alpha) {
    webglState.blendEq = [rgb, alpha];
    GLctx.blendEquationSeparate(rgb, alpha);
  },

  glGetIntegerv__deps: ['$emscriptenWebGLGet', '$webglState'],
  glGetIntegerv__sig: 'vii',
  glGetIntegerv: function (name, p) {
    var known = p ? webglState.lookup(name) : null;
    if (!known) {
      emscriptenWebGLGet(name, p, {{{ cDefine('EM_FUNC_SIG_PARAM_I') }}});
      return;
    }
    for (var i = 0; i < known.length; i++) HEAP32[(p >> 2) + i] = known[i];
  }
});
