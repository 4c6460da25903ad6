#!/usr/bin/env python3
# Generates both halves of bench_startup's GL trace from the system's OpenGL ES headers: the
# recorder's interposers (gl_record_calls.inc, one exported function per entry point, which
# records the call and its data, then calls the driver's own) and the replay's dispatch
# (gl_replay_calls.inc, one case per entry point, which calls it again with the recorded
# arguments), plus the table of entry points both share (gl_trace_functions.inc). Data capture
# rules are given below for the entry points that take data through a pointer; one without a
# rule is recorded as such and the replay refuses the trace.
#
# usage: gl_trace_gen.py OUTDIR HEADER...
import re
import sys
import zlib

PROTOTYPE = re.compile(r'^GL_APICALL\s+(.+?)\s*GL_APIENTRY\s+(gl\w+)\s*\((.*)\);\s*$')

# Object names the replay maps from the recorded run's to its own, by parameter name (GLuint
# parameters only: glActiveTexture's "texture" is an enum). Programs and shaders share names.
NAMESPACES = {
    'buffer': 'Buffer', 'buffers': 'Buffer',
    'texture': 'Texture', 'textures': 'Texture',
    'framebuffer': 'Framebuffer', 'framebuffers': 'Framebuffer',
    'renderbuffer': 'Renderbuffer', 'renderbuffers': 'Renderbuffer',
    'program': 'Program', 'shader': 'Program',
    'array': 'VertexArray', 'arrays': 'VertexArray',
    'sampler': 'Sampler', 'samplers': 'Sampler',
    'id': 'Query', 'ids': 'Query',
}
VERTEX_ARRAY_FUNCTIONS = {'glBindVertexArray', 'glGenVertexArrays', 'glDeleteVertexArrays', 'glIsVertexArray'}
QUERY_FUNCTIONS = {'glGenQueries', 'glDeleteQueries', 'glIsQuery', 'glBeginQuery', 'glGetQueryObjectuiv'}


def parse_params(text):
    text = text.strip()
    if text in ('', 'void'):
        return []
    params = []
    for part in text.split(','):
        part = part.strip()
        m = re.match(r'^(.*?)(\w+)$', part)
        ctype, name = m.group(1).strip(), m.group(2)
        ctype = re.sub(r'\s*\*\s*', '*', ctype).replace('*const*', '* const*')
        params.append((ctype, name))
    return params


def is_pointer(ctype):
    return '*' in ctype


def is_const_pointer(ctype):
    return is_pointer(ctype) and ctype.startswith('const')


def namespace_of(function, ctype, name):
    base = ctype.replace('const', '').replace('*', '').strip()
    if base != 'GLuint' or name not in NAMESPACES:
        return None
    space = NAMESPACES[name]
    if space == 'VertexArray' and function not in VERTEX_ARRAY_FUNCTIONS:
        return None
    if space == 'Query' and function not in QUERY_FUNCTIONS:
        return None
    return space


def capture_rule(function, params, name):
    """The recorder's capture of one input pointer: a C++ statement on the call `c`, or None."""
    names = [p[1] for p in params]
    m = re.match(r'^glUniform([1-4])(f|i|ui)v$', function)
    if m:
        return 'c.bytes(%d, value, size_t(count) * %s * 4);' % (names.index(name), m.group(1))
    m = re.match(r'^glUniformMatrix([2-4])(?:x([2-4]))?fv$', function)
    if m:
        return 'c.bytes(%d, value, size_t(count) * %s * %s * 4);' % (
            names.index(name), m.group(1), m.group(2) or m.group(1))
    m = re.match(r'^glVertexAttrib([1-4])fv$', function)
    if m:
        return 'c.bytes(%d, v, %s * 4);' % (names.index(name), m.group(1))
    index = names.index(name)
    if re.match(r'^glDelete\w+s$', function) and names[0] in ('n', 'count'):
        return 'c.bytes(%d, %s, size_t(%s) * 4);' % (index, name, names[0])
    if function in ('glVertexAttribI4iv', 'glVertexAttribI4uiv'):
        return 'c.bytes(%d, v, 16);' % index
    if re.match(r'^gl(Tex|Sampler)Parameter(f|i)v$', function) or function in ('glSamplerParameterfv', 'glSamplerParameteriv'):
        # Every parameter of OpenGL ES 3.0 set through these is a single value.
        return 'c.bytes(%d, %s, 4);' % (index, name)
    if function in ('glInvalidateFramebuffer', 'glInvalidateSubFramebuffer'):
        return 'c.bytes(%d, attachments, size_t(numAttachments) * 4);' % index
    if function == 'glDrawBuffers':
        return 'c.bytes(%d, bufs, size_t(n) * 4);' % index
    if function in ('glBufferData', 'glBufferSubData'):
        return 'c.bytes(%d, data, size_t(size));' % index
    if function in ('glCompressedTexImage2D', 'glCompressedTexSubImage2D'):
        return 'c.unpackBytes(%d, data, size_t(imageSize));' % index
    if function in ('glTexImage2D', 'glTexSubImage2D'):
        return 'c.unpackBytes(%d, pixels, glrec::imageBytes(width, height, format, type));' % index
    if function in ('glBindAttribLocation', 'glGetUniformLocation', 'glGetAttribLocation', 'glGetFragDataLocation',
                    'glGetUniformBlockIndex'):
        return 'c.string(%d, %s);' % (index, name)
    if function in ('glDrawElements', 'glDrawElementsInstanced', 'glDrawRangeElements'):
        return 'c.indices(%d, indices, count, type);' % index
    if function in ('glVertexAttribPointer', 'glVertexAttribIPointer'):
        return 'c.attribOffset(%d, pointer);' % index
    if function == 'glShaderSource':
        if name == 'string':
            return 'c.sources(%d, count, string, length);' % index
        return ''  # the lengths travel with the sources
    if re.match(r'^glClearBuffer(f|i|ui)v$', function):
        return 'c.bytes(%d, value, buffer == GL_COLOR ? 16 : 4);' % index
    return None


def generate(headers):
    functions = {}
    order = []
    for header in headers:
        with open(header) as f:
            for line in f:
                m = PROTOTYPE.match(line)
                if not m:
                    continue
                ret, name, params = m.group(1).strip(), m.group(2), parse_params(m.group(3))
                ret = re.sub(r'\s*\*\s*', '*', ret)
                if name not in functions:
                    order.append(name)
                functions[name] = (ret, params)
    return [(name,) + functions[name] for name in order]


def main():
    out = sys.argv[1]
    table = generate(sys.argv[2:])
    signature = zlib.crc32('\n'.join('%s %s(%s)' % (r, n, ','.join(t for t, _ in p)) for n, r, p in table).encode())

    with open(out + '/gl_trace_functions.inc', 'w') as f:
        f.write('// Generated by gl_trace_gen.py from the OpenGL ES headers: do not edit.\n')
        f.write('constexpr uint32_t kTableSignature = 0x%08xu;\n' % signature)
        f.write('enum class Fn : uint32_t {\n')
        for name, _, _ in table:
            f.write('    %s,\n' % name)
        f.write('    Count\n};\n')
        f.write('constexpr const char* kFunctionNames[] = {\n')
        for name, _, _ in table:
            f.write('    "%s",\n' % name)
        f.write('};\n')
        f.write('constexpr uint32_t kArgumentCounts[] = {\n')
        for name, _, params in table:
            f.write('    %d,  // %s\n' % (len(params), name))
        f.write('};\n')
        # The argument that bounds what a call writes back, in elements of at most 4 bytes, or -1
        # where it writes a few values at most (glReadPixels is bounded by its size).
        f.write('constexpr int kOutputCountArgument[] = {\n')
        for name, _, params in table:
            bound = -1
            writes = any(is_pointer(t) and not is_const_pointer(t) for t, _ in params)
            for i, (ctype, pname) in enumerate(params):
                if writes and ctype == 'GLsizei' and pname in ('n', 'count', 'bufSize', 'maxCount'):
                    bound = i
            f.write('    %d,  // %s\n' % (bound, name))
        f.write('};\n')

    with open(out + '/gl_record_calls.inc', 'w') as f:
        f.write('// Generated by gl_trace_gen.py from the OpenGL ES headers: do not edit.\n')
        for name, ret, params in table:
            decl = ', '.join('%s %s' % p for p in params) or 'void'
            types = ', '.join(t for t, _ in params)
            args = ', '.join(n for _, n in params)
            f.write('extern "C" GLREC_EXPORT %s GL_APIENTRY %s(%s)\n{\n' % (ret, name, decl))
            f.write('    static auto real = reinterpret_cast<%s (*)(%s)>(glrec::next("%s"));\n' % (ret, types, name))
            f.write('    glrec::Call c(glrec::Fn::%s, %d);\n' % (name, len(params)))
            for ctype, pname in params:
                f.write('    c.arg(%s);\n' % pname)
            post = []
            for i, (ctype, pname) in enumerate(params):
                if not is_pointer(ctype):
                    continue
                if is_const_pointer(ctype):
                    rule = capture_rule(name, params, pname)
                    if rule is None:
                        f.write('    c.noRule(%d, %s);\n' % (i, pname))
                    elif rule:
                        f.write('    if (%s) %s\n' % (pname, rule))
                elif re.match(r'^glGen\w+s$', name) and namespace_of(name, ctype, pname):
                    post.append('if (%s) c.bytes(%d, %s, size_t(%s) * 4, glrec::Kind::Names);'
                                % (pname, i, pname, params[0][1]))
            if name == 'glUnmapBuffer':
                f.write('    c.unmapping(target);\n')
            call = 'real(%s)' % args
            if ret == 'void':
                f.write('    %s;\n' % call)
            else:
                f.write('    %s result = %s;\n' % (ret, call))
                f.write('    c.result(result);\n')
            if name == 'glMapBufferRange':
                f.write('    c.mapped(target, result, length, access);\n')
            for p in post:
                f.write('    %s\n' % p)
            f.write('    c.end();\n')
            if ret != 'void':
                f.write('    return result;\n')
            f.write('}\n\n')

    with open(out + '/gl_replay_calls.inc', 'w') as f:
        f.write('// Generated by gl_trace_gen.py from the OpenGL ES headers: do not edit.\n')
        f.write('// Inside GlReplay::call(const Record& r): one case per entry point.\n')
        for name, ret, params in table:
            f.write('case Fn::%s: {\n' % name)
            call_args = []
            post = []
            for i, (ctype, pname) in enumerate(params):
                space = namespace_of(name, ctype, pname)
                var = 'a%d' % i
                if is_pointer(ctype):
                    if is_const_pointer(ctype):
                        if name == 'glShaderSource' and pname == 'length':
                            f.write('    %s %s = sourceLengths();\n' % (ctype, var))
                        elif name == 'glShaderSource':
                            f.write('    %s %s = sources(r, %d);\n' % (ctype, var, i))
                        elif space:
                            f.write('    %s %s = mapNames(NameSpace::%s, r, %d);\n' % (ctype, var, space, i))
                        else:
                            f.write('    auto %s = reinterpret_cast<%s>(input(r, %d));\n' % (var, ctype, i))
                    else:
                        f.write('    auto %s = reinterpret_cast<%s>(output(r, %d));\n' % (var, ctype, i))
                        if re.match(r'^glGen\w+s$', name) and space:
                            post.append('madeNames(NameSpace::%s, r, %d, %s);' % (space, i, var))
                else:
                    if space:
                        f.write('    %s %s = name(NameSpace::%s, r.arg(%d));\n' % (ctype, var, space, i))
                    elif pname == 'location' and name.startswith('glUniform'):
                        f.write('    %s %s = uniformLocation(_program, r.arg(%d));\n' % (ctype, var, i))
                    elif pname == 'location' and name.startswith('glGetUniform'):
                        f.write('    %s %s = uniformLocation(static_cast<GLuint>(r.arg(0)), r.arg(%d));\n'
                                % (ctype, var, i))
                    else:
                        f.write('    %s %s = glrec::decode<%s>(r.arg(%d));\n' % (ctype, var, ctype, i))
                call_args.append(var)
            if name == 'glUnmapBuffer':
                f.write('    writeMapped(r, a0);\n')
            call = '%s(%s)' % (name, ', '.join(call_args))
            if ret == 'void':
                f.write('    %s;\n' % call)
            else:
                f.write('    %s result = %s;\n' % (ret, call))
            if name in ('glCreateProgram', 'glCreateShader'):
                f.write('    madeName(NameSpace::Program, r.result(), result);\n')
            elif name == 'glGetUniformLocation':
                f.write('    madeUniformLocation(static_cast<GLuint>(r.arg(0)), r.result(), result);\n')
            elif name == 'glGetAttribLocation':
                f.write('    if (!sameResult(r, result)) return false;\n')
            elif name == 'glMapBufferRange':
                f.write('    mapped(a0, result);\n')
            elif name == 'glUseProgram':
                f.write('    _program = static_cast<GLuint>(r.arg(0));\n')
            elif ret != 'void':
                f.write('    (void)result;\n')
            for p in post:
                f.write('    %s\n' % p)
            f.write('    return true;\n}\n')


if __name__ == '__main__':
    main()
