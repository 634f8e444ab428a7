Window Main 128, 96
  Control Surface1 As SpriteSurface 0, 0, 128, 96
End Window
Dim gi As Integer = -28
Dim gd As Double
Dim gb As Boolean
Dim gs As String
Dim gp As Picture
Dim gsp As Sprite
Dim ga(0) As Integer
Dim gsa(3) As Sprite
Const Limit = 17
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
  Select Case Floor(Sqr(Abs(gd)))
    Case 0, 1
      gs = gs & gs & Str(ga(2))
    Case 2 To 5
      For i3 = Twice((gi \ -78)) To RGB(Twice(&hAF) And 255, 0, 0)
        gp = Make(Twice((RGB(gi And 255, 0, 0) \ Floor(gd))))
        gsa(gi) = gsp
        If (5 + 8) < ga(gi) Then Exit For
      Next
    Case Else
  End Select
  gi = RGB(Floor(Rnd()) And 255, 0, 0)
End Sub
Sub Surface1_NextFrame()
  gb = gsp Is Nothing
  gsa((ga(gi) Mod (5 * 1094))) = gsp
  gd = Sin(Len("t5"))
End Sub
Sub Surface1_Collision(s1 As Sprite, s2 As Sprite)
  For i1 = &hDF To (Floor(gd) + (gi Mod gi)) Step -1
    For i2 = Abs(gi) To (Limit * (2 + -38)) Step 1
      gp = Make(Floor(65.5))
      Dim g0 As Graphics = Make(3).Graphics
      g0.ForeColor = Len("t0")
      g0.FillRect Floor(Rnd()), 0, 2, 2
      g0.Pixel(1, 1) = g0.Pixel(RGB(Floor(gd) And 255, 0, 0), 0)
      If Surface1.KeyTest(Key.Left) Then gi = gi + 1 Else gs = ""
    Next
  Next
  gb = True
  While ((Surface1.KeyTest(Key.Left) And gi < gi) And Surface1.KeyTest(Key.Left))
    Print Mid(Mid(gs & gs, 1 + Abs(Twice(gi) Mod 4)), 1 + Abs(gi Mod 4))
    Touch gsa(3)
    Exit While
  Wend
End Sub
