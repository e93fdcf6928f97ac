(* gl_example.ml -- the window the OpenGL examples draw in: a Kanv widget
   whose create callback runs the example's set-up and whose display
   callback runs its drawing, with the widget's size.

     EXAMPLE                 runs until the window is closed
     EXAMPLE --dump FILE     writes the first frame to FILE (a binary PPM,
                             the top row first) and exits; the test suite
                             checks the examples by these pixels *)

let write_ppm file width height =
  let rows = Kanv_gl.read_pixels ~x:0 ~y:0 ~width ~height `rgb in
  let oc = open_out_bin file in
  Printf.fprintf oc "P6\n%d %d\n255\n" width height;
  for y = height - 1 downto 0 do
    output oc rows (y * width * 3) (width * 3)
  done;
  close_out oc

let run ~title ?(width = 256) ?(height = 256) ~setup ~draw () =
  let dump = ref "" in
  Arg.parse
    [ ("--dump", Arg.Set_string dump, "FILE  write the first frame to FILE (PPM) and exit") ]
    (fun arg -> raise (Arg.Bad arg))
    title;
  let top = Tk.openTk () in
  Wm.title_set top title;
  Kanv.init ();
  let state = ref None in
  let create _ = state := Some (setup ()) in
  let display k =
    match !state with
    | None -> ()
    | Some s ->
        draw s (Kanv.width k) (Kanv.height k);
        if !dump <> "" then begin
          write_ppm !dump (Kanv.width k) (Kanv.height k);
          dump := "";
          ignore (Timer.add ~ms:0 ~callback:(fun () -> Tk.destroy top))
        end;
        Kanv.swap_buffers k
  in
  let view = Kanv.create ~width ~height ~double:true ~depth:true ~create ~display top in
  Tk.pack [ Kanv.widget view ] ~fill:`Both ~expand:true;
  Kanv.mainLoop ()
