' Benchmark scene S4-1000 (bench/SCENES.md): 1000 sprites of 32 x 32 in four
' collision groups, still; every frame looks for the touching pairs and
' counts them in Collision, as bench/scenes.cpp plays it. Each Run plays
' Batch frames.
Window Main 640, 480
  Control Surface1 As SpriteSurface 0, 0, 640, 480
End Window

Const Sprites = 1000, Batch = 20
Const MaxX = 640 - 32, MaxY = 480 - 32

Dim movers(Sprites - 1) As Sprite
Dim xs(Sprites - 1) As Integer, ys(Sprites - 1) As Integer
Dim vxs(Sprites - 1) As Integer, vys(Sprites - 1) As Integer
Dim framesLeft As Integer
Dim pairs As Integer ' Collision events of the latest frame
Dim started As Boolean

' The scenes' generator, x' = (1103515245 x + 12345) mod 2^31, kept as two
' 16-bit halves so that no Integer overflows.
Dim seedHigh As Integer = 0, seedLow As Integer = 12345

Function Random(range As Integer) As Integer
  Dim low As Integer = &h4E6D * seedLow + 12345
  seedHigh = (low \ 65536 + (&h41C6 * seedLow) Mod 65536 + (&h4E6D * seedHigh) Mod 65536) Mod 32768
  seedLow = low Mod 65536
  Return seedHigh Mod range
End Function

Function Velocity() As Integer
  Dim v As Integer = Random(6) - 3
  If v >= 0 Then v = v + 1
  Return v
End Function

Function MakeTile() As Picture
  Dim p As Picture = New Picture(64, 64)
  Dim g As Graphics = p.Graphics
  For y = 0 To 63
    For x = 0 To 63
      If x = 0 Or y = 0 Then
        g.Pixel(x, y) = &h202020
      Else
        g.Pixel(x, y) = RGB(4 * x, 4 * y, 255 - 2 * (x + y))
      End If
    Next
  Next
  Return p
End Function

Function MakeBall(colour As Integer) As Picture
  Dim p As Picture = New Picture(32, 32)
  Dim g As Graphics = p.Graphics
  For y = 0 To 31
    For x = 0 To 31
      If (2 * x - 31) * (2 * x - 31) + (2 * y - 31) * (2 * y - 31) <= 1024 Then g.Pixel(x, y) = colour
    Next
  Next
  Return p
End Function

Sub Main_Open()
  Surface1.Depth = 32
  Surface1.FrameSpeed = 0
  Surface1.ClickToStop = False
  Surface1.Backdrop = MakeTile()
  Dim balls(3) As Picture
  balls(0) = MakeBall(&hFF0000)
  balls(1) = MakeBall(&h00C000)
  balls(2) = MakeBall(&h0000FF)
  balls(3) = MakeBall(&hFFC000)
  For i = 0 To Sprites - 1
    xs(i) = Random(MaxX + 1)
    ys(i) = Random(MaxY + 1)
    vxs(i) = Velocity()
    vys(i) = Velocity()
    movers(i) = Surface1.NewSprite(balls(i Mod 4), xs(i), ys(i))
    ' Group 0 takes no part in collisions, so group g of the scene is g + 1.
    movers(i).Group = 1 + i Mod 4
  Next
  Surface1.Update ' frame 0, the sprites at their first places
  started = True
End Sub

Sub Surface1_NextFrame()
  pairs = 0
  If Not started Then Exit Sub
  If framesLeft = 0 Then framesLeft = Batch
  framesLeft = framesLeft - 1
  If framesLeft = 0 Then Surface1.Stop
End Sub

Sub Surface1_Collision(s1 As Sprite, s2 As Sprite)
  pairs = pairs + 1
End Sub

Function Summary() As String
  Return "pairs=" & Str(pairs)
End Function
