' The four depths side by side: four surfaces on one window show the same
' gradient backdrop and a rolling ball at Depth 0, 7, 12 and 24, which read
' back as 0, 8, 16 and 32. The window's big surface runs the frames; each
' frame updates the four panels.
'
'   ./scripts/demo.sh --script examples/basic/depths.bas --window

Window Main 616, 160
  Control Surface1 As SpriteSurface 0, 0, 616, 160
  Control Panel0 As SpriteSurface 8, 8, 144, 144
  Control Panel1 As SpriteSurface 160, 8, 144, 144
  Control Panel2 As SpriteSurface 312, 8, 144, 144
  Control Panel3 As SpriteSurface 464, 8, 144, 144
End Window

Const Panel = 144, Ball = 40

Dim panels(3) As SpriteSurface
Dim balls(3) As Sprite
Dim depths As String ' what each panel was set to and reads
Dim frame As Integer

' Red across, green down, blue falling across.
Function MakeGradient() As Picture
  Dim p As Picture = New Picture(Panel, Panel)
  Dim g As Graphics = p.Graphics
  For y = 0 To Panel - 1
    For x = 0 To Panel - 1
      Dim r As Integer = x * 255 \ (Panel - 1)
      g.Pixel(x, y) = RGB(r, y * 255 \ (Panel - 1), 255 - r \ 2)
    Next
  Next
  Return p
End Function

' A ball with a near-white highlight, which turns transparent at depth 8.
Function MakeBall() As Picture
  Dim p As Picture = New Picture(Ball, Ball)
  Dim g As Graphics = p.Graphics
  For y = 0 To Ball - 1
    For x = 0 To Ball - 1
      Dim d As Integer = (2 * x + 1 - Ball) * (2 * x + 1 - Ball) + (2 * y + 1 - Ball) * (2 * y + 1 - Ball)
      If d <= Ball * Ball Then
        If d > (Ball - 4) * (Ball - 4) Then g.Pixel(x, y) = &h282828 Else g.Pixel(x, y) = &hC8643C
      End If
    Next
  Next
  g.ForeColor = &hF0F0F0
  g.FillRect 12, 12, 8, 8
  Return p
End Function

Sub Main_Open()
  Surface1.Depth = 32
  Surface1.FrameSpeed = 2
  Surface1.ClickToStop = False
  panels(0) = Panel0
  panels(1) = Panel1
  panels(2) = Panel2
  panels(3) = Panel3
  Dim gradient As Picture = MakeGradient()
  Dim ballPicture As Picture = MakeBall()
  For k = 0 To 3
    Dim depth As Integer
    Select Case k
      Case 0: depth = 0
      Case 1: depth = 7
      Case 2: depth = 12
      Case Else: depth = 24
    End Select
    panels(k).ClickToStop = False
    panels(k).Depth = depth
    panels(k).Backdrop = gradient
    If k > 0 Then depths = depths & Chr(10)
    depths = depths & "Depth " & Str(depth) & " reads " & Str(panels(k).Depth) & " at x " & Str(panels(k).SurfaceLeft)
    balls(k) = panels(k).NewSprite(ballPicture, 0, 52)
  Next
End Sub

' The ball rolls across each panel and back.
Sub Surface1_NextFrame()
  Const Span = Panel - Ball
  Dim t As Integer = frame Mod (2 * Span)
  Dim x As Integer = t
  If t >= Span Then x = 2 * Span - t
  For k = 0 To 3
    balls(k).X = x
    If frame > 0 Then panels(k).Update
  Next
  frame = frame + 1
End Sub

Function Summary() As String
  Return depths
End Function
