' Many sprites at once: 600 balls of six colours bounce off the edges of
' the view, every one moved in every frame.
'
'   ./scripts/demo.sh --script examples/basic/many_sprites.bas --window

Window Main 544, 416
  Control Surface1 As SpriteSurface 16, 16, 512, 384
End Window

Const Balls = 600, Ball = 16
Const Wide = 512 - Ball, High = 384 - Ball

Dim sprites(Balls - 1) As Sprite
Dim xs(Balls - 1) As Integer, ys(Balls - 1) As Integer
Dim vxs(Balls - 1) As Integer, vys(Balls - 1) As Integer

' The generator of the C++ form, seed = 1103515245 * seed + 12345 with
' 32-bit wrap-around, kept as two 16-bit halves: an Integer that overflows
' is an error, never a wrap.
Dim seedHigh As Integer = 0, seedLow As Integer = 7

Function Random(range As Integer) As Integer
  Const AHigh = &h41C6, ALow = &h4E6D
  Dim low As Integer = ALow * seedLow + 12345
  Dim high As Integer = (low \ 65536 + (AHigh * seedLow) Mod 65536 + (ALow * seedHigh) Mod 65536) Mod 65536
  seedLow = low Mod 65536
  seedHigh = high
  Return seedHigh Mod range
End Function

Function MakeBall(fill As Integer, rim As Integer) As Picture
  Dim p As Picture = New Picture(Ball, Ball)
  Dim g As Graphics = p.Graphics
  For y = 0 To Ball - 1
    For x = 0 To Ball - 1
      Dim d As Integer = (2 * x + 1 - Ball) * (2 * x + 1 - Ball) + (2 * y + 1 - Ball) * (2 * y + 1 - Ball)
      If d <= Ball * Ball Then
        If d > (Ball - 4) * (Ball - 4) Then g.Pixel(x, y) = rim Else g.Pixel(x, y) = fill
      End If
    Next
  Next
  Return p
End Function

Sub Main_Open()
  Surface1.Depth = 32
  Surface1.FrameSpeed = 1
  Surface1.ClickToStop = False
  Dim floor As Picture = New Picture(64, 64)
  Dim g As Graphics = floor.Graphics
  g.ForeColor = &h14141E
  g.FillRect 0, 0, 64, 64
  g.ForeColor = &h1E1E2D
  g.FillRect 0, 0, 64, 1
  g.FillRect 0, 0, 1, 64
  Surface1.Backdrop = floor
  Dim pictures(5) As Picture
  pictures(0) = MakeBall(&hDC3232, &h8C1414)
  pictures(1) = MakeBall(&h325AE6, &h14288C)
  pictures(2) = MakeBall(&hF0BE28, &hA06E00)
  pictures(3) = MakeBall(&hAA46C8, &h5A1E78)
  pictures(4) = MakeBall(&h32C878, &h147846)
  pictures(5) = MakeBall(&hF0F0F0, &h969696)
  For k = 0 To Balls - 1
    xs(k) = Random(Wide)
    ys(k) = Random(High)
    vxs(k) = Random(7) - 3
    vys(k) = Random(7) - 3
    If vxs(k) = 0 Then vxs(k) = 1
    sprites(k) = Surface1.NewSprite(pictures(k Mod 6), xs(k), ys(k))
  Next
End Sub

Sub Surface1_NextFrame()
  For k = 0 To Balls - 1
    Dim x As Integer = xs(k) + vxs(k)
    If x < 0 Then x = -x: vxs(k) = -vxs(k)
    If x > Wide Then x = 2 * Wide - x: vxs(k) = -vxs(k)
    Dim y As Integer = ys(k) + vys(k)
    If y < 0 Then y = -y: vys(k) = -vys(k)
    If y > High Then y = 2 * High - y: vys(k) = -vys(k)
    xs(k) = x
    ys(k) = y
    sprites(k).X = x
    sprites(k).Y = y
  Next
End Sub

Function Summary() As String
  Return "sprites: " & Str(Balls)
End Function
