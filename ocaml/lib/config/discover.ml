(* discover.ml -- what the dune build of the package compiles and links
   the C and C++ sources with, asked of pkg-config and the C compiler:

     discover CC...

   writes, in the current folder, the s-expressions the library's dune file
   includes: cxx_flags.sexp (the library's and the binding's C++ flags:
   Tcl/Tk with Tk's private headers, FreeType, fontconfig, OpenGL, X11),
   gl_flags.sexp (Kanv_gl's C flags) and library_flags.sexp (what a program
   that uses the package links).  CC is the C compiler as dune gives it
   (%{cc}); it tells whether glvnd's dispatch library is there. *)

let output command =
  let ic = Unix.open_process_in command in
  let text = try input_line ic with End_of_file -> "" in
  match Unix.close_process_in ic with Unix.WEXITED 0 -> Some (String.trim text) | _ -> None

let words text = List.filter (fun w -> w <> "") (String.split_on_char ' ' text)

let fail message =
  prerr_endline ("kanv: " ^ message);
  exit 1

let pkg_config args =
  match output ("pkg-config " ^ args ^ " 2>/dev/null") with
  | Some text -> words text
  | None -> fail ("pkg-config " ^ args ^ " failed: the package needs the development files of Tcl/Tk 8.6, "
                  ^ "OpenGL, X11, FreeType and fontconfig (Debian: tk8.6-dev, libgl-dev, libx11-dev, "
                  ^ "libfreetype-dev, libfontconfig-dev) and pkg-config")

let write name flags =
  let oc = open_out_bin name in
  output_string oc ("(" ^ String.concat " " (List.map (Printf.sprintf "%S") flags) ^ ")\n");
  close_out oc

let () =
  let cc = String.concat " " (List.tl (Array.to_list Sys.argv)) in
  let modules = "tk freetype2 fontconfig gl x11" in
  (* The widget reads Tk's window and display records: Tk's private
     headers, which Debian keeps beside Tcl's. *)
  let tk_include =
    match pkg_config "--variable=includedir tk" with
    | [ dir ] -> dir
    | _ -> fail "pkg-config gives no include folder for tk"
  in
  let tk_private = List.map (Filename.concat (Filename.concat tk_include "tk-private")) [ "generic"; "unix" ] in
  List.iter2
    (fun dir header ->
      if not (Sys.file_exists (Filename.concat dir header)) then
        fail ("Tk's private header " ^ header ^ " is not in " ^ dir ^ " (Debian: tk8.6-dev)"))
    tk_private [ "tkInt.h"; "tkUnixPort.h" ];
  (* glvnd's dispatch library tells cheaply whether a context is current
     (kanv_gl_load.h); without it Kanv_gl's loader asks GLX. *)
  let glvnd =
    match output (cc ^ " -print-file-name=libGLdispatch.so") with
    | Some path -> (not (Filename.is_relative path)) && Sys.file_exists path
    | None -> false
  in
  write "cxx_flags.sexp" (("-std=c++17" :: pkg_config ("--cflags " ^ modules)) @ List.map (( ^ ) "-I") tk_private);
  write "gl_flags.sexp" (if glvnd then [ "-DKANV_GL_GLVND" ] else []);
  (* Tk and Tcl themselves, not their stubs: a program links one Tk. *)
  write "library_flags.sexp"
    (List.filter
       (fun w -> w <> "-ltkstub8.6" && w <> "-ltclstub8.6")
       (pkg_config ("--libs " ^ modules))
    @ [ "-lstdc++"; "-lm" ]
    @ if glvnd then [ "-lGLdispatch" ] else [])
