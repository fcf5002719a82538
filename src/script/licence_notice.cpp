// ===========================================================================================
// THE LICENCE NOTICE (error 100000)
//
// Every library linked into the engine is named here with the notice its licence asks for in
// binary distributions. When a library is added to the build (SDL2, FreeType, FFmpeg,
// libsndfile, ...), add its notice to this text in the same commit.
// ===========================================================================================
#include "script/builtin_error_texts.h"

namespace mv {

// Returns a view of a string literal, which has static storage, so the view stays valid for the
// whole run and callers never need to copy it. The name promises UTF-8, so the heading and bullet
// characters come out as UTF-8 only when the build encodes narrow string literals as UTF-8.
std::string_view licence_notice_utf8() {
  return "■ライセンスについて\n"
         "\n"
         "本ソフトウェアは以下のライブラリを使用しています。\n"
         "\n"
         "● zlib  Copyright (C) 1995-2022 Jean-loup Gailly and Mark Adler\n"
         "● libpng  Copyright (c) 1995-2022 The PNG Reference Library Authors\n"
         "● libjpeg-turbo  Copyright (C) 2009-2023 D. R. Commander\n"
         "  This software is based in part on the work of the Independent JPEG Group.\n"
         "  (C) 1991-2020 Thomas G. Lane, Guido Vollbeding.\n"
         "  libjpeg-turbo's own code is distributed under the BSD licence below.\n"
         "● libogg, libvorbis  Copyright (c) 2002-2020 Xiph.org Foundation\n"
         "● SDL2  Copyright (C) 1997-2023 Sam Lantinga (zlib licence)\n"
         "● libsndfile  Copyright (C) 1999-2022 Erik de Castro Lopo and others\n"
         "  GNU Lesser General Public License 2.1; linked dynamically and replaceable, its source\n"
         "  code is available under that licence.\n"
         "\n"
         "Redistribution and use in source and binary forms, with or without modification, are "
         "permitted provided that the following conditions are met:\n"
         "- Redistributions of source code must retain the above copyright notice, this list of "
         "conditions and the following disclaimer.\n"
         "- Redistributions in binary form must reproduce the above copyright notice, this list of "
         "conditions and the following disclaimer in the documentation and/or other materials "
         "provided with the distribution.\n"
         "- Neither the name of the Xiph.org Foundation (resp. the libjpeg-turbo Project) nor the "
         "names of its contributors may be used to endorse or promote products derived from this "
         "software without specific prior written permission.\n"
         "\n"
         "THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS \"AS IS\" AND ANY "
         "EXPRESS OR IMPLIED WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE IMPLIED WARRANTIES OF "
         "MERCHANTABILITY AND FITNESS FOR A PARTICULAR PURPOSE ARE DISCLAIMED. IN NO EVENT SHALL "
         "THE COPYRIGHT HOLDERS OR CONTRIBUTORS BE LIABLE FOR ANY DIRECT, INDIRECT, INCIDENTAL, "
         "SPECIAL, EXEMPLARY, OR CONSEQUENTIAL DAMAGES (INCLUDING, BUT NOT LIMITED TO, PROCUREMENT "
         "OF SUBSTITUTE GOODS OR SERVICES; LOSS OF USE, DATA, OR PROFITS; OR BUSINESS "
         "INTERRUPTION) HOWEVER CAUSED AND ON ANY THEORY OF LIABILITY, WHETHER IN CONTRACT, STRICT "
         "LIABILITY, OR TORT (INCLUDING NEGLIGENCE OR OTHERWISE) ARISING IN ANY WAY OUT OF THE USE "
         "OF THIS SOFTWARE, EVEN IF ADVISED OF THE POSSIBILITY OF SUCH DAMAGE.\n";
}

}  // namespace mv
