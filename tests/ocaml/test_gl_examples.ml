(* test_gl_examples.ml -- the OpenGL examples of examples/, each run as
   its own program (native, and bytecode where the build has it) with
   --dump, and checked by the pixels of its first frame. *)

open Testing

let dir = Filename.dirname Sys.executable_name

(* The pixels of a binary PPM, the top row first. *)
let read_ppm file =
  let text = read_file file in
  Scanf.sscanf text "P6 %d %d 255%c%n" (fun width height _ start ->
      (width, height, String.sub text start (width * height * 3)))

(* Runs one build of an example; its standard output, and the pixel
   reader of its first frame. *)
let run_example command =
  let ppm = Filename.concat (scratch_dir ()) "frame.ppm" and out = Filename.concat (scratch_dir ()) "out.txt" in
  (try Sys.remove ppm with Sys_error _ -> ());
  let status = Sys.command (Printf.sprintf "%s --dump %s > %s 2>&1" command (Filename.quote ppm) (Filename.quote out)) in
  let output = read_file out in
  if status <> 0 then fail (Printf.sprintf "%s: status %d\n%s" command status output);
  let width, _, rgb = read_ppm ppm in
  let pixel x y =
    let at = ((y * width) + x) * 3 in
    (Char.code rgb.[at], Char.code rgb.[at + 1], Char.code rgb.[at + 2])
  in
  (output, pixel)

(* Each example: pixels (x, y from the top left) and their colours, and a
   line its output must hold. *)
let red = (255, 0, 0) and green = (0, 255, 0) and blue = (0, 0, 255) and black = (0, 0, 0)

let examples =
  [ ("triangle", [ ((128, 160), (255, 51, 51)); ((8, 8), (26, 26, 76)); ((248, 8), (26, 26, 76)) ], None);
    ("texture", [ ((64, 64), blue); ((192, 64), (255, 255, 0)); ((64, 192), red); ((192, 192), green) ], None);
    ("framebuffer", [ ((128, 128), green); ((20, 20), (255, 128, 0)); ((236, 236), (255, 128, 0)) ],
      Some "framebuffer centre: 0 255 0");
    ("instanced", [ ((64, 64), blue); ((192, 64), (255, 255, 255)); ((64, 192), red); ((192, 192), green); ((128, 128), black) ], None);
    ("debug", [ ((128, 128), (0, 204, 0)) ], Some "GL debug: GL_INVALID_ENUM") ]

let () =
  List.iter
    (fun (name, pixels, line) ->
      let program = Filename.concat dir ("kanv_gl_example_" ^ name) in
      (* On Windows only the bytecode runs (the native programs are this
         build's Linux ones), through the runtime on PATH, with the stub
         libraries' path this program was given. *)
      let builds =
        if windows then [ ("ocamlrun " ^ Filename.quote (program ^ ".byte"), "bytecode") ]
        else
          (Filename.quote program, "native")
          :: (if Sys.file_exists (program ^ ".byte") then
                [ (Printf.sprintf "CAML_LD_LIBRARY_PATH=%s %s" (Filename.quote dir) (Filename.quote (program ^ ".byte")), "bytecode") ]
              else [])
      in
      List.iter
        (fun (command, kind) ->
          test (Printf.sprintf "example %s, %s: its first frame" name kind) (fun () ->
              let output, pixel = run_example command in
              List.iter (fun ((x, y), rgb) -> check_rgb (Printf.sprintf "pixel (%d, %d)" x y) rgb (pixel x y)) pixels;
              match line with
              | Some l -> check (Printf.sprintf "the output holds %S:\n%s" l output) (contains ~part:l output)
              | None -> ()))
        builds)
    examples;
  finish ()
