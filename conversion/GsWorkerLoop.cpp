#include "conversion/GsWorkerLoop.h"

// The PostScript loop of a resident worker. CTLFD and MARKFD are replaced by
// the descriptors of its two pipes, DIR by its folder ("/dev/fd/<n>/"), and
// PROLOGUE by the job prologue as a string ("()" for none), DSCHOOK by the
// hook on DSC comments (DocInfoDscHook).
//
// What it guards against, since the jobs it runs are documents from outside:
//  - the pipes are opened by name before .setsafe and reached afterwards only
//    through the file objects inside its procedures; a job can open neither
//    them nor any name but its own input and output;
//  - every procedure a job can find on the execution stack is bound (no name
//    is looked up while a job may have redefined it; start-up fails if one
//    is left) and executeonly, and the body quits when it runs at any other
//    depth than its own, so a job that runs a copy of it (or its rest) ends
//    the worker instead of steering it;
//  - the save object, the token and the loop's state live only inside those
//    procedures; restore takes back whatever the job did to local memory;
//  - global memory outlives restore, so everything there that a later job
//    could find (systemdict, its writable global dictionaries, the global
//    fonts, the system parameters, every resource category with its global
//    instances, and the distiller parameters of the device) is compared,
//    entry by entry and object by object, with a snapshot taken before the
//    first job: any difference makes the job "dirty" and retires the worker.
// The marker line ("VELMORA-END <token> clean|dirty ok|error") goes on the
// marker pipe only; what the job printed on its standard streams is its own.
const char* GsWorkerLoop() {
    return R"PS(%!PS-Adobe-3.0
%%Title: (Velmora worker)
%%EndComments
% Ghostscript takes %%Title, %%For and %%Creator into the document
% information from the first document it reads alone, over a pdfmark set
% before them. The DSC header above makes the loop that document, so that a
% worker's first job is like every other: its document information is what
% its own pdfmark sets. For the same reason Ghostscript never reads a job's
% header comments: the job's own prologue gives the PDF device the
% orientation they name.
% The resident loop. Started with -dNOSAFER; it opens its two private pipes,
% then locks itself in with .setsafe before it reads the first job.
50 dict begin
[ /AvantGarde-Book /AvantGarde-BookOblique /AvantGarde-Demi /AvantGarde-DemiOblique
  /Bookman-Demi /Bookman-DemiItalic /Bookman-Light /Bookman-LightItalic
  /Courier /Courier-Bold /Courier-BoldOblique /Courier-Oblique
  /Helvetica /Helvetica-Bold /Helvetica-BoldOblique /Helvetica-Oblique
  /Helvetica-Narrow /Helvetica-Narrow-Bold /Helvetica-Narrow-BoldOblique /Helvetica-Narrow-Oblique
  /NewCenturySchlbk-Bold /NewCenturySchlbk-BoldItalic /NewCenturySchlbk-Italic
  /NewCenturySchlbk-Roman /Palatino-Bold /Palatino-BoldItalic /Palatino-Italic /Palatino-Roman
  /Symbol /Times-Bold /Times-BoldItalic /Times-Italic /Times-Roman
  /ZapfChancery-MediumItalic /ZapfDingbats ] { { findfont pop } stopped pop } forall
/Ctl (/dev/fd/CTLFD) (r) file def
/Mark (/dev/fd/MARKFD) (w) file def
/Err (%stderr) (w) file def
/Rec 16384 string def
% 0 exec depth of the body, 1 save, 2 operand depth, 3 dict depth, 4 the
% loop's own save around the job
/St [ null null 0 0 null ] def
% Whether the job failed, in global memory: the restore after the job takes
% back whatever changed in local memory since its save, a flag put into St
% among it, which then said that every job had ended well.
true setglobal /Failed [ false ] def false setglobal
/In (DIRin.ps) def
/Out (DIRout.pdf) def
/Idle (DIRidle.pdf) def
/Pre PROLOGUE def
/Volatile << /OutputFile 0 /PageCount 0 /DocumentUUID 0 /InstanceUUID 0 >> def

% a b Diff -> true when a is not b: the same object, or an equal simple value
/Diff {
  2 copy type exch type ne { pop pop //true } {
    dup type /stringtype eq
    { dup rcheck 2 index rcheck and { ne } { pop pop //false } ifelse } { ne } ifelse
  } ifelse
} bind def

% live copy Same -> true when the dictionary or array live holds what copy does
/Same {
  1 index type /dicttype eq {
    2 copy length exch length eq {
      //true 3 1 roll exch
      { 3 copy pop .knownget { 1 index //Diff exec } { //true } ifelse
        { pop pop pop pop //false exit } if pop pop } forall
      dup type /dicttype eq { pop } if
    } { pop pop //false } ifelse
  } {
    2 copy length exch length eq {
      //false 3 1 roll
      0 1 2 index length 1 sub {
        2 index 1 index get 2 index 3 -1 roll get
        //Diff exec { 3 -1 roll pop //true 3 1 roll } if
      } for
      pop pop not
    } { pop pop //false } ifelse
  } ifelse
} bind def

% a b Deep -> true when a and b differ in any value (device parameters,
% which come as new objects on every call)
/DeepBox 1 array def
/Deep {
  2 copy type exch type ne { pop pop //true } {
    dup type dup /arraytype eq exch /packedarraytype eq or {
      2 copy length exch length ne { pop pop //true } {
        //false 3 1 roll
        0 1 2 index length 1 sub {
          2 index 1 index get 2 index 3 -1 roll get
          //DeepBox 0 get exec { 3 -1 roll pop //true 3 1 roll } if
        } for
        pop pop
      } ifelse
    } {
      dup type /dicttype eq {
        //false 3 1 roll exch
        { 1 index //Volatile exch known { pop pop } {
            2 index 2 index .knownget { //DeepBox 0 get exec } { pop //true } ifelse
            { pop pop //true exit } if pop
          } ifelse } forall
        dup type /dicttype eq { pop } { exch pop } ifelse
      } { //Diff exec } ifelse
    } ifelse
  } ifelse
} bind def
DeepBox 0 /Deep load put

% What a later job finds in global memory: every writable global dictionary
% systemdict holds, systemdict itself, the global fonts and system
% parameters, and every resource category with its global instances.
/Pairs 2000 array def
/NPairs 0 def
/Unreadable { dup type /stringtype eq { rcheck not or } { pop } ifelse } bind def
/AddPair { % dict-or-array
  dup type /dicttype eq
  { dup dup length dict copy //false 2 index { exch pop //Unreadable exec } forall }
  { dup dup length array copy //false 2 index { //Unreadable exec } forall } ifelse
  3 array astore Pairs NPairs 3 -1 roll put /NPairs NPairs 1 add def
} bind def
/AddInstances { % instances-dict
  dup AddPair
  { exch pop dup type /arraytype eq { dup length 16 le { dup rcheck { AddPair } { pop } ifelse } { pop } ifelse } { pop } ifelse } forall
} bind def
/Snapshot {
  /NPairs 0 def
  systemdict AddPair GlobalFontDirectory AddPair pssystemparams AddPair
  systemdict { exch pop dup type /dicttype eq
    { dup gcheck 1 index wcheck and 1 index systemdict ne and { AddPair } { pop } ifelse } { pop } ifelse } forall
  /Category /Category findresource /.Instances get dup AddInstances
  { exch pop 0 get dup type /dicttype eq
    { dup AddPair /.Instances .knownget { dup gcheck { AddInstances } { pop } ifelse } if } { pop } ifelse } forall
  Pairs 0 NPairs getinterval
} bind def

% The page device and distiller parameters as the idle device has them.



/SnapBox 1 array def
/DevBox 1 array def
% The hook on DSC comments (DocInfoDscHook, put in below) with the job's own
% prologue in DscBox 2: Ghostscript would put a document's %%Title and
% %%For over the job's pdfmark, or warn about their bytes on standard error.
/DscBox [ null false {} ] def
DSCHOOK
% The job's own output file and identity, the prologue every document needs,
% and the job's own: the record's length field at 109 and that many bytes
% from 116 (a procedure, bound here, before the job can define a name), set
% for every job afresh.
/Begin {
  mark /OutputFile //Out /DocumentUUID //Rec 35 36 getinterval
       /InstanceUUID //Rec 72 36 getinterval .dicttomark //setpagedevice
  //Pre length 0 gt { //Pre cvx exec } if
  //Rec 116 //Rec 109 6 getinterval cvi getinterval token { exch pop bind } { {} } ifelse
  //DscBox exch 2 exch put //DscBox 2 get exec
} bind def
/ToIdle { mark /OutputFile //Idle .dicttomark //setpagedevice } bind def
/Job { //In //run } bind def
% After the job: global memory as before it.
/Fast { % live copy -> (stop when they differ)
  1 index type /dicttype eq {
    1 index length 1 index length ne { //stop } if
    exch { 2 index 3 -1 roll get ne { //stop } if } forall pop
  } {
    1 index length 1 index length ne { //stop } if
    0 exch { 2 index 2 index get ne { //stop } if 1 add } forall pop pop
  } ifelse
} bind def
/Clean {
  currentglobal not
  mark { //SnapBox 0 get { aload pop { //Same exec not { //stop } if } { //Fast exec } ifelse } forall }
  stopped { cleartomark //false } { pop //true } ifelse and
  //DevBox 0 get currentdistillerparams //Deep exec not and
} bind def
% proc Unbound -> true when a name inside would be looked up while a job
% may have redefined it
/UnboundBox 1 array def
/Unbound {
  //false exch {
    dup type dup /nametype eq { pop xcheck or } {
      dup /arraytype eq exch /packedarraytype eq or
      { dup xcheck 1 index rcheck and { //UnboundBox 0 get exec or } { pop } ifelse } { pop } ifelse
    } ifelse
  } forall
} bind def
UnboundBox 0 /Unbound load put
/Job load Unbound { (VELMORA-UNBOUND Job\n) Err exch writestring Err flushfile quit } if
/Job /Job load executeonly def
/Body {
  countexecstack //St 0 get //null eq { dup //St exch 0 exch put } if
  //St 0 get ne { //quit } if
  //Ctl //Rec readstring not { //quit } if
  0 get 74 ne { //quit } if
  % What the loop itself makes for a job (the device switches and their
  % dictionaries, the copies the check compares) lives inside a save of its
  % own, taken back once the worker is idle again: outside one, every job
  % left some 40 KiB in local memory that no collection freed. It is kept
  % where the job cannot reach it, as the job's own save is.
  save //St exch 4 exch put
  //Begin exec
  count //St exch 2 exch put
  countdictstack //St exch 3 exch put
  save //St exch 1 exch put
  //Job stopped //Failed exch 0 exch put
  countexecstack //St 0 get ne { //quit } if
  { count //St 2 get le { exit } if pop } loop
  { countdictstack //St 3 get le { exit } if end } loop
  { //St 1 get restore } stopped { //quit } if
  //Clean exec
  //ToIdle stopped { //quit } if
  { //St 4 get restore } stopped { //quit } if
  //flush //Err flushfile
  //Mark (VELMORA-END ) writestring //Mark //Rec 2 32 getinterval writestring
  { ( clean) } { ( dirty) } ifelse //Mark exch writestring
  //Failed 0 get { ( error\n) } { ( ok\n) } ifelse //Mark exch writestring
  //Mark flushfile
} bind def
/Body load Unbound { (VELMORA-UNBOUND Body\n) Err exch writestring Err flushfile quit } if
/Body /Body load executeonly def

% Locked in: from here on only the permitted names can be opened, and the
% pipes stay reachable through the loop's own procedures alone.
.setsafe
.currentpathcontrolstate not { (VELMORA-UNSAFE\n) Err exch writestring Err flushfile quit } if
SnapBox 0 Snapshot put
DevBox 0 currentdistillerparams put
% The handshake: a sum only an interpreter works out.
Ctl Rec readstring not { quit } if
2 1 index length 2 sub getinterval token pop exch token pop exch pop add
Mark (VELMORA-READY ) writestring Mark exch 20 string cvs writestring Mark (\n) writestring
Mark flushfile
{ //Body exec } executeonly end loop
)PS";
}
