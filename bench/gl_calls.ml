(* gl_calls.ml -- the cost of Kanv_gl.Gl's calls against the same calls
   from C (gl_calls_stubs.cpp), in one widget's context:

     gl_call_ratio           glNormal3f, the cheapest scalar call, 10^6
                             calls a block between glBegin and glEnd;
     gl_buffer_upload_ratio  glBufferSubData of a 4 MB bigarray, 16 a
                             block, then glFinish.

   Blocks of the two sides alternate and the figure is the median of the
   ratios of neighbouring blocks, with its spread.  The native program
   (kanv_bench_gl) then runs its bytecode build, which prints the same
   figures with the suffix _bytecode. *)

external now : unit -> float = "kanv_gl_bench_now"
external c_normals : int -> float = "kanv_gl_bench_c_normals"
external c_uploads : int -> (char, Bigarray.int8_unsigned_elt) Kanv_gl.Gl.bigarray -> float = "kanv_gl_bench_c_uploads"
external print_ratio : string -> float array -> float array -> unit = "kanv_gl_bench_print_ratio"

open Kanv_gl

let bytecode = match Sys.backend_type with Sys.Native -> false | _ -> true
let suffix = if bytecode then "_bytecode" else ""

(* Bytecode calls are slower by far: fewer of them a block. *)
let calls = if bytecode then 100_000 else 1_000_000
let pairs = 31

let ml_normals n =
  Gl.begin_ Gl.points;
  let start = now () in
  for i = 0 to n - 1 do
    Gl.normal3f (float_of_int i) 1.0 2.0
  done;
  let seconds = now () -. start in
  Gl.end_ ();
  seconds

let ml_uploads n data =
  let size = Gl.bigarray_byte_size data in
  let start = now () in
  for _ = 1 to n do
    Gl.buffer_sub_data Gl.array_buffer 0 size (Some data)
  done;
  Gl.finish ();
  now () -. start

(* Alternating blocks, the first pair a warm-up. *)
let side_by_side name ml c =
  ignore (ml ());
  ignore (c ());
  let measured = Array.make pairs 0. and baseline = Array.make pairs 0. in
  for i = 0 to pairs - 1 do
    if i mod 2 = 0 then begin
      baseline.(i) <- c ();
      measured.(i) <- ml ()
    end
    else begin
      measured.(i) <- ml ();
      baseline.(i) <- c ()
    end
  done;
  print_ratio (name ^ suffix) measured baseline

let measure () =
  side_by_side "gl_call_ratio" (fun () -> ml_normals calls) (fun () -> c_normals calls);
  let data = Bigarray.(Array1.create char c_layout (4 * 1024 * 1024)) in
  Bigarray.Array1.fill data 'k';
  let buffer = Bigarray.(Array1.create int32 c_layout 1) in
  Gl.gen_buffers 1 buffer;
  Gl.bind_buffer Gl.array_buffer (Int32.to_int buffer.{0});
  Gl.buffer_data Gl.array_buffer (Gl.bigarray_byte_size data) None Gl.dynamic_draw;
  side_by_side "gl_buffer_upload_ratio" (fun () -> ml_uploads 16 data) (fun () -> c_uploads 16 data);
  Gl.delete_buffers 1 buffer

(* The bytecode build beside the native program, with the stub libraries
   of the build folder. *)
let run_bytecode () =
  let dir = Filename.dirname Sys.executable_name in
  let byte = Filename.concat dir "kanv_gl_calls.byte" in
  if Sys.file_exists byte then begin
    let command =
      Printf.sprintf "CAML_LD_LIBRARY_PATH=%s ocamlrun %s" (Filename.quote dir) (Filename.quote byte)
    in
    match Sys.command command with 0 -> () | status -> Printf.printf "kanv_gl_calls.byte: status %d\n%!" status
  end

let () =
  let top = Tk.openTk () in
  Kanv.init ();
  let view = Kanv.create ~width:64 ~height:64 ~double:true top in
  Tk.pack [ Kanv.widget view ];
  Tk.update ();
  Kanv.make_current view;
  measure ();
  Tk.destroy top;
  if not bytecode then run_bytecode ()
