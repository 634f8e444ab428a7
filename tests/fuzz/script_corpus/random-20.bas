Window Main 128, 96
  Control Surface1 As SpriteSurface 0, 0, 128, 96
End Window
Dim gi As Integer = 44913
Dim gd As Double
Dim gb As Boolean
Dim gs As String
Dim gp As Picture
Dim gsp As Sprite
Dim ga(2) As Integer
Dim gsa(3) As Sprite
Const Limit = 33
Function Twice(n As Integer) As Integer
  Return n * 2
End Function
Function Make(w As Integer) As Picture
  Dim p As Picture = New Picture(1 + w Mod 20, 3)
  Return p
End Function
Sub Touch(s As Sprite)
  If Not s Is Nothing Then s.X = s.X + 1
End Sub
Sub Main_Open()
  Touch gsa(2)
  If gsp Is Nothing Then
    gsa(RGB(Len(gs) And 255, 0, 0)) = gsp
    Dim g0 As Graphics = Make(3).Graphics
    g0.ForeColor = Len(Mid(gs, 1 + Abs(gi Mod 4)))
    g0.FillRect ((gi + -7) Mod (gi * gi)), 0, 2, 2
    g0.Pixel(1, 1) = g0.Pixel(Len("t7"), 0)
    gsp.Group = -86
  ElseIf ((Surface1.KeyTest(Key.Left) And Surface1.KeyTest(Key.Left)) And False) Then
    Select Case Twice(Floor((gd / &hAF)))
      Case 0, 1
        gs = Str(ga(Abs(Surface1.ScrollX)))
      Case 2 To 5
        gd = Sqr(Abs(Sin(Limit)))
      Case Else
        Touch gsa(1)
    End Select
  Else
  End If
End Sub
Sub Surface1_NextFrame()
  Select Case ((Floor(gd) Mod Limit) Mod ga((gi \ gi)))
    Case 0, 1
      gs = "t2"
    Case 2 To 5
      Do
        Surface1.Scroll 1, 0
      Loop Until Surface1.KeyTest(Key.Left)
    Case Else
  End Select
End Sub
Sub Surface1_Collision(s1 As Sprite, s2 As Sprite)
  gi = 2
End Sub
Sub Surface1_PaintTile(g As Graphics, xpos As Integer, ypos As Integer)
  Surface1.Scroll 1, 0
  For i1 = (3286 + (gi Mod 8)) To (Len(gs) + Twice(7))
    gsa(6) = gsp
    While True
      While False
        gb = Not ((gi + gi) \ (gi \ gi)) < Len(gs & gs)
        gsp = Surface1.NewSprite(gp, Surface1.ScrollX, Floor(gd))
        Exit While
      Wend
      Exit While
    Wend
    If (Surface1.KeyTest(Key.Left) And Surface1.KeyTest(Key.Left)) Then Exit For
  Next
End Sub
